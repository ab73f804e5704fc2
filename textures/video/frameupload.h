#ifndef FRAMEUPLOAD_H
#define FRAMEUPLOAD_H

#include <QSize>
#include <qopengl.h>

#include <functional>

class QOpenGLFunctions_2_1;

// The OpenGL side of a video texture: a 2D texture whose top-left part holds
// the picture. Used with the shared context current.
class FrameUpload
{
public:
    FrameUpload() = default;
    ~FrameUpload();
    FrameUpload(const FrameUpload &) = delete;
    FrameUpload &operator=(const FrameUpload &) = delete;

    bool isCreated() const { return mTexture != 0; }
    // Allocates the storage (format GL_RGB or GL_RGBA) with the filters the
    // options ask for; false (logged) when OpenGL gives no texture. Storage
    // that S3TC blocks will not replace keeps its size (glTexStorage2D, where
    // the driver has it: Mesa makes such storage without holding up the
    // other contexts, while glTexImage2D holds them up as it clears it).
    bool create(QOpenGLFunctions_2_1 *f, const QSize &storage, GLenum format, bool mipmaps, bool blocksLater);
    // Enables GL_TEXTURE_2D and binds the texture on the active unit.
    void bind(QOpenGLFunctions_2_1 *f);
    // Copies the rows (bytesPerLine apart, tightly packed) into the top left
    // of the bound texture. Returns the bytes. With betweenBands, in bands
    // of a few MiB, calling it between two; one that returns false ends the
    // upload there (0 bytes).
    int upload(QOpenGLFunctions_2_1 *f, const uchar *data, const QSize &size, int bytesPerLine,
               const std::function<bool()> &betweenBands = {});
    // Replaces the bound texture's storage with S3TC blocks of the size, in
    // their compressed OpenGL format. Returns the bytes.
    int uploadCompressed(QOpenGLFunctions_2_1 *f, GLenum format, const QSize &size, const char *blocks, int bytes);
    void release(QOpenGLFunctions_2_1 *f);

private:
    GLuint mTexture = 0;
    GLenum mFormat = 0;
    bool mMipmaps = false;
};

#endif // FRAMEUPLOAD_H
