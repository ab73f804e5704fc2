#ifndef SHARETEXTURE_H
#define SHARETEXTURE_H

#include <cstdint>

class QOpenGLContext;
class QOpenGLContextGroup;

// An OpenGL texture name and target, as GLuint and GLenum.
using ShareGLuint = unsigned int;
using ShareGLenum = unsigned int;

namespace share {

// A receiver's own OpenGL texture, holding the frames given to it. Every
// call needs a current OpenGL context, the one the texture was made in.
class ShareTexture
{
public:
    ShareTexture() = default;
    ShareTexture(const ShareTexture &) = delete;
    ShareTexture &operator=(const ShareTexture &) = delete;

    // Brings width x height RGBA pixels, rows packed and top row first,
    // into the texture (row 0 is the top row), made or resized as needed.
    void upload(const std::uint8_t *pixels, std::uint32_t width, std::uint32_t height);
    // The same for the rows firstRow to firstRow + rows - 1 of such a frame
    // alone, so that a large frame may go up in bands.
    void uploadRows(const std::uint8_t *pixels, std::uint32_t width, std::uint32_t height, std::uint32_t firstRow,
                    std::uint32_t rows);
    // Binds the texture to GL_TEXTURE_2D of the active unit, and unbinds it.
    void bind();
    void unbind();
    // Deletes the texture (when a context of the share group it was made in
    // is current; else it is forgotten).
    void release();

    ShareGLuint name() const { return mTexture; }
    std::uint32_t width() const { return mWidth; }
    std::uint32_t height() const { return mHeight; }

private:
    // Storage for frames of that size, in the texture bound; the context is current.
    void makeStorage(QOpenGLContext *context, std::uint32_t width, std::uint32_t height);

    ShareGLuint mTexture = 0;
    // Where the name means this texture.
    QOpenGLContextGroup *mGroup = nullptr;
    std::uint32_t mWidth = 0;
    std::uint32_t mHeight = 0;
};

} // namespace share

#endif // SHARETEXTURE_H
