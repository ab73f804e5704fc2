/*
 * Makes camera-like JPEG photos for tests. orientedPhoto writes the picture through Qt at quality
 * 95. For a non-zero orientation it splices an EXIF APP1 segment right after the two-byte start of
 * the file. quadrantPicture makes a picture of four flat quadrants.
 */
#include "orientedphoto.h"

#include "bytewriter.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

QByteArray orientedPhoto(const QImage &picture, int orientation)
{
    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    QImageWriter writer(&jpeg, "jpg");
    writer.setQuality(95);
    if (!writer.write(picture))
        return QByteArray();
    if (orientation == 0)
        return jpeg.data();
    // APP1: "Exif", two zero bytes, a big-endian TIFF header pointing to one
    // directory of one entry (tag 0x0112, one SHORT), and no next directory.
    ByteWriter tiff;
    tiff.append("MM").u16(42).u32(8);
    tiff.u16(1).u16(0x0112).u16(3).u32(1).u16(quint16(orientation)).u16(0);
    tiff.u32(0);
    const QByteArray exif = QByteArray("Exif", 4) + QByteArray(2, '\0') + tiff.bytes();
    ByteWriter segment;
    // The marker, then a length that counts its own two bytes and the EXIF data but not the
    // marker.
    segment.u16(0xFFE1).u16(quint16(exif.size() + 2)).append(exif);
    return jpeg.data().left(2) + segment.bytes() + jpeg.data().mid(2);
}

QImage quadrantPicture(const QSize &size, const QRgb colours[4])
{
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    const int width = size.width() / 2;
    const int height = size.height() / 2;
    for (int quadrant = 0; quadrant < 4; ++quadrant)
        painter.fillRect(QRect(quadrant % 2 * width, quadrant / 2 * height, width, height), QColor(colours[quadrant]));
    return picture;
}
