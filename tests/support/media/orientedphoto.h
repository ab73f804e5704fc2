#ifndef ORIENTEDPHOTO_H
#define ORIENTEDPHOTO_H

#include <QByteArray>
#include <QImage>

// A photo as a camera writes it: the picture in a JPEG (written by Qt), with
// an EXIF block that holds the orientation tag alone, byte by byte, right
// after the start of the file; orientation 0 writes no EXIF block. Empty
// when the JPEG can't be written.
QByteArray orientedPhoto(const QImage &picture, int orientation);

// A picture of four quadrants, in reading order the colours given.
QImage quadrantPicture(const QSize &size, const QRgb colours[4]);

#endif // ORIENTEDPHOTO_H
