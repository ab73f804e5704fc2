#ifndef THUMBNAILSCALER_H
#define THUMBNAILSCALER_H

#include <QImage>

// Makes the small picture of a library tile from a texture's CPU picture,
// without a copy of the picture at its full size: a large picture is first
// averaged down a row at a time to a few times the tile's size, and only
// that is scaled smoothly to the tile. The result has the size of
// QImage::scaledToWidth (scaledToHeight for a picture taller than wide)
// with Qt::SmoothTransformation, and its format (premultiplied ARGB32 for
// pictures with alpha, RGB32 for others).
class ThumbnailScaler
{
public:
    // The picture of width x height pixels of format at bits, rows
    // bytesPerLine apart, within edge by edge pixels; null for no picture.
    static QImage scale(const uchar *bits, const QSize &size, int bytesPerLine, QImage::Format format, int edge);
    // The most memory scale takes for a picture of that size, its result
    // included: what a file's opening counts for its tile's picture.
    static qint64 workingBytes(const QSize &size, int edge);
    // The same for the library's tiles (App::textureThumbnailSize).
    static qint64 workingBytes(const QSize &size);
};

#endif // THUMBNAILSCALER_H
