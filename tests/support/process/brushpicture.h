#ifndef BRUSHPICTURE_H
#define BRUSHPICTURE_H

#include <QByteArray>
#include <QDataStream>
#include <QImage>
#include <QSize>
#include <QString>
#include <QUuid>

// Files for the real program whose shapes draw with brush images.

// A picture of one layer with a full-picture shape (its four corners, ten
// values each, made again for the picture) of the colour (as
// "#aarrggbb") that draws with the brush image and, when one is named, the
// texture; their entries name the files without hashes or thumbnails.
inline QByteArray pictureDrawingWith(const QString &brushImage, const QString &texture = QString(),
                                     const QByteArray &colour = "#ffffffff")
{
    const QByteArray brushUuid = QUuid::createUuid().toByteArray();
    const QByteArray textureUuid = QUuid::createUuid().toByteArray();
    QByteArray picture("[qnk]\nversion=1\nvalues=1\n\n[layer-tree]\nid=1\nselected=1\nchild\\size=1\n"
                       "child\\1\\name=Shapes\nchild\\1\\id=1\nchild\\1\\parent=0\nchild\\1\\index=0\n"
                       "child\\1\\check=2\nchild\\1\\mode=0\n\n[layers]\nsize=1\n1\\id=1\n1\\uuid="
                       + QUuid::createUuid().toByteArray()
                       + "\n1\\tools\\size=1\n1\\tools\\1\\class=ToolFSQ\n1\\tools\\1\\vertex-array="
                       + QByteArray("0, ").repeated(39) + "0\n1\\tools\\1\\brush\\colour1=" + colour
                       + "\n1\\tools\\1\\brush\\texture0=" + brushUuid + "\n");
    if (!texture.isEmpty())
        picture += "1\\tools\\1\\brush\\texture1=" + textureUuid + "\n\n[textures]\nentries\\1\\filename="
            + texture.toUtf8() + "\nentries\\1\\uuid=" + textureUuid + "\nentries\\size=1\n";
    picture += "\n[brushes]\nentries\\1\\filename=" + brushImage.toUtf8() + "\nentries\\1\\uuid=" + brushUuid
        + "\nentries\\size=1\n";
    return picture;
}

// A brush library as the program writes it, naming the file, without a hash.
inline QByteArray brushLibraryNaming(const QString &file, const QImage &thumbnail)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_5);
    stream << quint32(0x42525348) << quint32(101);
    stream << QUuid::createUuid() << file << thumbnail << QSize(64, 64) << QUuid();
    return bytes;
}

#endif // BRUSHPICTURE_H
