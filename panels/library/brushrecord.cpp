/*
 * Reads and writes one brush entry, in a binary stream or in a settings group. The stream form is
 * uuid, file name, thumbnail, size and hash in that order; `read` takes the uuid and hands the
 * rest to `readAfterUuid`, so a caller that has already read the uuid can go on from there. The
 * settings form keeps one key per field.
 */
#include "brushrecord.h"

#include "app/files/boundedreader.h"

#include <QDataStream>
#include <QSettings>

void BrushRecord::write(QDataStream &stream) const
{
    stream << uuid << fileName << thumbnail << size << md5;
}

bool BrushRecord::read(QDataStream &stream, quint32 version)
{
    stream >> uuid;
    return readAfterUuid(stream, version);
}

bool BrushRecord::readAfterUuid(QDataStream &stream, quint32 version)
{
    stream >> fileName;
    // The thumbnail is not tried once the file name has failed; its read is bounded by the
    // thumbnail limit.
    if (stream.status() != QDataStream::Ok
        || !BoundedReader::readImage(stream, BoundedReader::thumbnailLimit(), "brush thumbnail", thumbnail))
        return false;
    stream >> size;
    // Cleared first, so a version 100 entry carries a null hash and not one left from before.
    md5 = QUuid();
    if (version > 100)
        stream >> md5;
    return stream.status() == QDataStream::Ok;
}

void BrushRecord::write(QSettings &settings) const
{
    settings.setValue(QStringLiteral("uuid"), uuid);
    settings.setValue(QStringLiteral("filename"), fileName);
    settings.setValue(QStringLiteral("thumbnail"), thumbnail);
    settings.setValue(QStringLiteral("size"), size);
    settings.setValue(QStringLiteral("md5"), md5);
}

bool BrushRecord::read(const QSettings &settings)
{
    uuid = settings.value(QStringLiteral("uuid")).toUuid();
    fileName = settings.value(QStringLiteral("filename")).toString();
    const QVariant picture = settings.value(QStringLiteral("thumbnail"));
    // A value of any other type gives a null thumbnail rather than a converted one.
    thumbnail = picture.userType() == QMetaType::QImage ? picture.value<QImage>() : QImage();
    size = settings.value(QStringLiteral("size")).toSize();
    md5 = settings.value(QStringLiteral("md5")).toUuid();
    // An entry without a uuid is refused.
    return !uuid.isNull();
}
