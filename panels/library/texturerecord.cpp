/*
 * Reads and writes texture entries in their INI, stream, picture, preset and legacy-library forms.
 * The entry, picture and preset readers fill a local copy and assign it to the output only when
 * the stream stays Ok. The legacy reader appends entry by entry.
 */
#include "texturerecord.h"

#include "app/files/boundedreader.h"

#include <QDataStream>
#include <QDebug>
#include <QSettings>

#include <cmath>

namespace {

// Both readElement and writeElement use these keys by index, so they stay in step only while this
// order holds.
const char *const Key[] = {"uuid", "filename", "thumbnail", "size", "md5", "volume"};

// A stored volume outside 0..1 is brought into it; one that is no number plays at full volume.
double readVolume(const QVariant &value)
{
    bool ok = false;
    const double volume = value.toDouble(&ok);
    // For example, 1.5 gives 1.0, -0.2 gives 0.0, and NaN or a non-number gives 1.0.
    return ok && std::isfinite(volume) ? qBound(0.0, volume, 1.0) : 1.0;
}

} // namespace

TextureEntry TextureRecord::readElement(const QSettings &settings)
{
    TextureEntry entry;
    entry.uuid = settings.value(QLatin1String(Key[0])).toUuid();
    entry.fileName = settings.value(QLatin1String(Key[1])).toString();
    entry.thumbnail = settings.value(QLatin1String(Key[2])).value<QImage>();
    entry.size = settings.value(QLatin1String(Key[3])).toSize();
    entry.md5 = settings.value(QLatin1String(Key[4])).toUuid();
    entry.volume = readVolume(settings.value(QLatin1String(Key[5]), 1.0));
    return entry;
}

void TextureRecord::writeElement(QSettings &settings, const TextureEntry &entry)
{
    settings.setValue(QLatin1String(Key[0]), entry.uuid);
    settings.setValue(QLatin1String(Key[1]), entry.fileName);
    settings.setValue(QLatin1String(Key[2]), entry.thumbnail);
    settings.setValue(QLatin1String(Key[3]), entry.size);
    settings.setValue(QLatin1String(Key[4]), entry.md5);
    settings.setValue(QLatin1String(Key[5]), entry.volume);
}

bool TextureRecord::readEntry(QDataStream &stream, bool withMd5, TextureEntry &entry)
{
    QUuid uuid;
    stream >> uuid;
    // The uuid is read apart from readFields because the preset record reads it first to learn
    // whether anything is selected.
    return stream.status() == QDataStream::Ok && readFields(stream, uuid, withMd5, entry);
}

bool TextureRecord::readFields(QDataStream &stream, const QUuid &uuid, bool withMd5, TextureEntry &entry)
{
    TextureEntry read;
    read.uuid = uuid;
    stream >> read.fileName;
    if (stream.status() != QDataStream::Ok
        || !BoundedReader::readImage(stream, BoundedReader::thumbnailLimit(), "texture thumbnail", read.thumbnail))
        return false;
    stream >> read.size;
    if (withMd5)
        stream >> read.md5;
    if (stream.status() != QDataStream::Ok)
        return false;
    entry = read;
    return true;
}

void TextureRecord::writeEntry(QDataStream &stream, const TextureEntry &entry)
{
    // The hash is always written, so entries written here match Version; volume is never part of
    // the stream form.
    stream << entry.uuid << entry.fileName << entry.thumbnail << entry.size << entry.md5;
}

bool TextureRecord::readPictureRecord(QDataStream &stream, QList<TextureEntry> &entries)
{
    quint32 version = 0;
    stream >> version;
    const bool withMd5 = version >= Md5Version;
    quint32 count = 0;
    if (stream.status() != QDataStream::Ok
        || !BoundedReader::readCount(stream, minimumEntrySize(withMd5), "texture entries", count))
        return false;
    QList<TextureEntry> read;
    for (quint32 i = 0; i < count; ++i) {
        TextureEntry entry;
        if (!readEntry(stream, withMd5, entry))
            return false;
        read << entry;
    }
    entries = read;
    return true;
}

void TextureRecord::writePictureRecord(QDataStream &stream, const QList<TextureEntry> &entries)
{
    if (entries.isEmpty())
        return;
    stream << Id << Version << quint32(entries.size());
    for (const TextureEntry &entry : entries)
        writeEntry(stream, entry);
}

bool TextureRecord::readPresetRecord(QDataStream &stream, bool &selected, TextureEntry &entry)
{
    quint32 version = 0;
    QUuid uuid;
    stream >> version >> uuid;
    if (stream.status() != QDataStream::Ok)
        return false;
    // A null uuid returns true and leaves entry untouched.
    selected = !uuid.isNull();
    if (!selected)
        return true;
    return readFields(stream, uuid, version >= Md5Version, entry);
}

void TextureRecord::writePresetRecord(QDataStream &stream, const TextureEntry *entry)
{
    stream << Id << Version;
    if (!entry) {
        stream << QUuid();
        return;
    }
    writeEntry(stream, *entry);
}

bool TextureRecord::readLegacyLibrary(QIODevice &device, QList<TextureEntry> &entries, bool &hasHeader)
{
    QDataStream stream(&device);
    stream.setVersion(QDataStream::Qt_5_5);
    quint32 id = 0;
    quint32 version = 100;
    stream >> id;
    // Without a leading "TEXF" id the file is version 100; seeking back to 0 lets those four bytes
    // be read as the first entry's uuid.
    hasHeader = stream.status() == QDataStream::Ok && id == Id;
    if (hasHeader)
        stream >> version;
    else
        device.seek(0);
    // Clears the failure left by a file shorter than four bytes, so that atEnd decides the loop.
    stream.resetStatus();
    while (!stream.atEnd()) {
        TextureEntry entry;
        if (!readEntry(stream, version > 100, entry)) {
            qWarning() << "Damaged texture library entry; the entries after it are left out";
            return false;
        }
        entries << entry;
    }
    return true;
}
