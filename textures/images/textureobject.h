#ifndef TEXTUREOBJECT_H
#define TEXTUREOBJECT_H

#include <qopengl.h>

class QOpenGLFunctions_2_1;

// The OpenGL 2D texture of a picture texture, with the settings all of them
// use: edges clamped, linear filtering without mipmaps, and the application's
// anisotropic level. Used with the shared context current.
class TextureObject
{
public:
    TextureObject() = default;
    ~TextureObject();
    TextureObject(const TextureObject &) = delete;
    TextureObject &operator=(const TextureObject &) = delete;

    bool isCreated() const { return mId != 0; }
    // Creates the object and leaves it bound on GL_TEXTURE_2D; false, with
    // a warning, when OpenGL gives none (the next bind tries again).
    bool create(QOpenGLFunctions_2_1 *f);
    // Enables GL_TEXTURE_2D and binds the object on the active unit.
    void bind(QOpenGLFunctions_2_1 *f) const;
    static void release(QOpenGLFunctions_2_1 *f);

private:
    GLuint mId = 0;
};

#endif // TEXTUREOBJECT_H
