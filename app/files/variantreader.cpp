/*
 * Reads a QVariant from a data stream or a settings object only when its type is one of the
 * accepted ids, and logs a warning naming the field otherwise; value is assigned only on success.
 * Stream ids are mapped from the stream's version by currentTypeId, and user types are resolved by
 * name. Colours, polygons and images go through BoundedReader's size checks, and every other
 * accepted type is loaded by QMetaType.
 */
#include "variantreader.h"

#include "boundedreader.h"

#include <QColor>
#include <QDebug>
#include <QIODevice>
#include <QPolygonF>
#include <QSettings>
#include <QStringList>

#include <algorithm>

bool VariantReader::read(QDataStream &stream, const QVector<int> &types, const char *what, QVariant &value)
{
    quint32 written = 0;
    qint8 isNull = 0;
    stream >> written;
    // Streams older than Qt 4.2 write no null flag after the id, so it is read only from newer
    // ones.
    if (stream.version() >= QDataStream::Qt_4_2)
        stream >> isNull;
    if (stream.status() != QDataStream::Ok)
        return false;
    int type = currentTypeId(written, stream.version());
    if (type == QMetaType::User) {
        // A type outside Qt's own numbering goes by its name.
        QByteArray name;
        stream >> name;
        type = QMetaType::type(name.constData());
    }
    if (std::find(types.begin(), types.end(), type) == types.end()) {
        qWarning().noquote() << QStringLiteral("Damaged record: %1 holds type %2, expected %3")
                                    .arg(QString::fromLatin1(what))
                                    .arg(written)
                                    .arg(typeNames(types));
        // The warning gives the id as written, not as mapped.
        stream.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    if (type == QMetaType::QColor) {
        QColor colour;
        if (!BoundedReader::readColour(stream, what, colour))
            return false;
        value = colour;
        return true;
    }
    // A polygon holds a count: it is checked against the bytes left before
    // anything is allocated for it.
    if (type == QMetaType::QPolygonF) {
        QPolygonF polygon;
        if (!BoundedReader::read(stream, polygon, what))
            return false;
        value = QVariant::fromValue(polygon);
        return true;
    }
    // A picture is decoded only when its header gives a thumbnail's size.
    if (type == QMetaType::QImage) {
        QImage image;
        if (!BoundedReader::readImage(stream, BoundedReader::thumbnailLimit(), what, image))
            return false;
        value = image;
        return true;
    }
    // A default value of the type gives load() storage to fill in place.
    QVariant loaded(type, nullptr);
    if (!QMetaType::load(stream, type, loaded.data()) || stream.status() != QDataStream::Ok) {
        // A load that fails without touching the status is still marked, so the caller also sees
        // the failure through the stream.
        if (stream.status() == QDataStream::Ok)
            stream.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    value = loaded;
    return true;
}

bool VariantReader::read(const QSettings &settings, const QString &key, const QVector<int> &types, QVariant &value)
{
    const QVariant stored = settings.value(key);
    if (!stored.isValid())
        return true;
    if (std::find(types.begin(), types.end(), stored.userType()) == types.end()) {
        qWarning().noquote() << QStringLiteral("Damaged record: \"%1\" holds a %2, expected %3")
                                    .arg(settings.group().isEmpty() ? key : settings.group() + QLatin1Char('/') + key,
                                         QString::fromLatin1(stored.typeName()), typeNames(types));
        return false;
    }
    value = stored;
    return true;
}

int VariantReader::currentTypeId(quint32 written, int version)
{
    if (version < QDataStream::Qt_4_0)
        return QMetaType::UnknownType;
    // Qt 5 streams, and Qt 4 ids below 75, share today's numbering.
    if (version >= QDataStream::Qt_5_0 || written < 75)
        return int(written);
    // Qt 4 numbered the types after QSizePolicy one lower, its user type 127
    // and its extended core types from 128 on.
    if (written == 75)
        return QMetaType::QSizePolicy;
    // Ids 76 to 86 move down one, e.g. 80 becomes 79.
    if (written <= 86)
        return int(written) - 1;
    if (written == 127)
        return QMetaType::User;
    // Extended ids shift down by 97, e.g. 128 becomes 31; one that would reach the user range is
    // unknown.
    if (written >= 128)
        return written - 97 < quint32(QMetaType::User) ? int(written - 97) : int(QMetaType::UnknownType);
    // Ids 87 to 126 keep their number.
    return int(written);
}

QString VariantReader::typeNames(const QVector<int> &types)
{
    QStringList names;
    for (int type : types)
        names << QString::fromLatin1(QMetaType::typeName(type));
    return names.join(QStringLiteral(" or "));
}
