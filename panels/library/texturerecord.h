#ifndef TEXTURERECORD_H
#define TEXTURERECORD_H

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QUuid>

class QDataStream;
class QIODevice;
class QSettings;

// One texture library entry as the stored forms hold it.
struct TextureEntry
{
    QUuid uuid;
    QString fileName;
    QImage thumbnail;
    QSize size;
    // Null when the form holds none (older records): the reader's caller hashes the file.
    QUuid md5;
    // Only the INI forms store it; the others play at full volume.
    double volume = 1.0;
};

// The stored forms of texture library entries, each reader beside its writer:
// the INI element (library file "textures.ini" and the pictures' "textures"
// group), the stream entry, the pictures' and presets' "TEXF" records and the
// older library file "textures.dat". Readers bound every count and picture
// and leave their result untouched when the record is damaged.
class TextureRecord
{
public:
    static const quint32 Id = 0x54455846; // "TEXF"
    static const quint32 Version = 101;
    // The first version whose entries carry the file's hash.
    static const quint32 Md5Version = 101;

    // The INI element at the settings' current array index.
    static TextureEntry readElement(const QSettings &settings);
    static void writeElement(QSettings &settings, const TextureEntry &entry);

    // A stream entry: uuid, file name, picture, size, and the hash when withMd5.
    static bool readEntry(QDataStream &stream, bool withMd5, TextureEntry &entry);
    static void writeEntry(QDataStream &stream, const TextureEntry &entry);

    // The picture record after its id: version, count, entries.
    static bool readPictureRecord(QDataStream &stream, QList<TextureEntry> &entries);
    // The whole record; nothing at all for no entries.
    static void writePictureRecord(QDataStream &stream, const QList<TextureEntry> &entries);

    // The preset record after its id: version, then the selected entry; a
    // null uuid (nothing selected) ends it and leaves selected false.
    static bool readPresetRecord(QDataStream &stream, bool &selected, TextureEntry &entry);
    // The whole record; null for nothing selected.
    static void writePresetRecord(QDataStream &stream, const TextureEntry *entry);

    // "textures.dat": an optional "TEXF" header with a version (100 without
    // it), then entries to the end. False when an entry is damaged; the
    // entries before it are kept.
    static bool readLegacyLibrary(QIODevice &device, QList<TextureEntry> &entries, bool &hasHeader);

private:
    // The entry's fields after its uuid.
    static bool readFields(QDataStream &stream, const QUuid &uuid, bool withMd5, TextureEntry &entry);
    // The fewest bytes a stream entry takes: uuid, empty name, null picture, size.
    static qint64 minimumEntrySize(bool withMd5) { return 16 + 4 + 4 + 8 + (withMd5 ? 16 : 0); }
};

#endif // TEXTURERECORD_H
