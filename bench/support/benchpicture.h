#ifndef BENCHPICTURE_H
#define BENCHPICTURE_H

#include <QImage>
#include <QOpenGLFunctions_2_1>

// Picture i of a size: ramps of colours of its own, opaque.
inline QImage benchPicture(int i, int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[4 * x] = uchar((x + 31 * i) & 0xff);
            row[4 * x + 1] = uchar((y + 57 * i) & 0xff);
            row[4 * x + 2] = uchar((x + y) * i & 0xff);
            row[4 * x + 3] = 255;
        }
    }
    return image;
}

// The picture uploaded into the texture bound (of its size), as a video's
// texture takes its pictures, and filtered as a video's texture is.
inline void uploadBenchPicture(QOpenGLFunctions_2_1 *gl, const QImage &image)
{
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width(), image.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                        image.constBits());
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

#endif // BENCHPICTURE_H
