#ifndef GLTEXTUREBIN_H
#define GLTEXTUREBIN_H

#include <QOpenGLFunctions>

#include <functional>

class QOpenGLTexture;

// OpenGL textures and buffers whose owner went away while no context was
// current (a tile removed from its panel): they are kept here and deleted the
// next time a library texture binds or the output draws, with the shared
// context current. Left to their context they would stay until the program
// ends, a whole video picture and its pixel buffer each. All contexts of the
// program share their objects, so any of them will do.
class GLTextureBin
{
public:
    // Deletes the texture now when a context is current, else keeps it.
    static void dispose(QOpenGLTexture *texture);
    // The same for a texture name and a buffer name (0 for none).
    static void dispose(GLuint texture);
    // With a context current: deletes everything kept.
    static void collect();
    static int pending();

    // Binds a library texture with its target enabled, when a context is
    // current: the bin is emptied first, and upload runs when there is no
    // texture yet (it may leave none, and nothing is bound).
    static void bind(QOpenGLTexture *&texture, GLenum target, const std::function<void()> &upload);
    static void release(QOpenGLTexture *texture, GLenum target);
};

#endif // GLTEXTUREBIN_H
