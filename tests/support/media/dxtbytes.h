#ifndef DXTBYTES_H
#define DXTBYTES_H

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QVector>

// DXT video files for tests, written by hand: the 24-byte little-endian
// header, then one frame per colour, each the padded picture filled with
// that colour and compressed by libsquish with squishFlags (libsquish's own
// constants, which the header's fileFlags stand for).
QByteArray dxtHeaderBytes(quint32 magic, quint32 version, const QSize &size, const QSize &padded, quint16 frameRate,
                          quint16 fileFlags);
QByteArray dxtFrameBytes(const QSize &padded, const QColor &colour, int squishFlags);
QByteArray dxtFileBytes(const QSize &size, quint16 frameRate, quint16 fileFlags, int squishFlags,
                        const QVector<QColor> &colours);
// The size rounded up to whole 4 x 4 blocks.
QSize dxtPadded(const QSize &size);

#endif // DXTBYTES_H
