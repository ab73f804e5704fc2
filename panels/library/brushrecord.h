#ifndef BRUSHRECORD_H
#define BRUSHRECORD_H

#include <QImage>
#include <QSize>
#include <QString>
#include <QUuid>

class QDataStream;
class QSettings;

// One brush-image entry as every stored form holds it: uuid, file name,
// thumbnail, the image's power-of-two size and, from version 101 on, the
// file's hash. In an INI group the keys are "uuid", "filename",
// "thumbnail", "size" and "md5".
class BrushRecord
{
public:
    QUuid uuid;
    QString fileName;
    QImage thumbnail;
    QSize size;
    QUuid md5;

    void write(QDataStream &stream) const;
    // The hash is read only from version 101 on; a thumbnail larger than a
    // tile could show is damage.
    bool read(QDataStream &stream, quint32 version);
    // The entry after its uuid, as the preset record holds it.
    bool readAfterUuid(QDataStream &stream, quint32 version);
    void write(QSettings &settings) const;
    bool read(const QSettings &settings);

    static constexpr quint32 Id = 0x42525348;
    static constexpr quint32 Version = 101;
    // Bytes a stream entry takes at least: uuid, null file name, null
    // thumbnail marker, size.
    static constexpr qint64 MinimumSize = 16 + 4 + 4 + 8;
};

#endif // BRUSHRECORD_H
