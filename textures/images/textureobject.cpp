/*
 * Wraps one OpenGL 2D texture name: create() generates and configures it and leaves it bound,
 * bind() and release() switch GL_TEXTURE_2D on and off around drawing, and the destructor passes
 * the name to GLTextureBin::dispose.
 */
#include "textureobject.h"

#include "interfaces/interfaceapp.h"
#include "textures/gltexturebin.h"

#include <QCoreApplication>
#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>

namespace {

constexpr GLenum textureMaxAnisotropy = 0x84FE;

} // namespace

TextureObject::~TextureObject()
{
    GLTextureBin::dispose(mId);
}

bool TextureObject::create(QOpenGLFunctions_2_1 *f)
{
    f->glGenTextures(1, &mId);
    // A zero name counts as failure; mId stays 0, so isCreated() stays false and create() can be
    // called again.
    if (!mId) {
        qWarning() << "Couldn't allocate a new OpenGL texture";
        return false;
    }
    f->glBindTexture(GL_TEXTURE_2D, mId);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const InterfaceApp *app = qobject_cast<InterfaceApp *>(QCoreApplication::instance());
    // The current context is read here, so one must be current; e.g. an anisotropic level of 8
    // goes to OpenGL as 8.0f, while 1 or less leaves the setting alone.
    if (app && app->anisotropicLevel() > 1
        && QOpenGLContext::currentContext()->hasExtension("GL_EXT_texture_filter_anisotropic"))
        f->glTexParameterf(GL_TEXTURE_2D, textureMaxAnisotropy, GLfloat(app->anisotropicLevel()));
    return true;
}

void TextureObject::bind(QOpenGLFunctions_2_1 *f) const
{
    f->glEnable(GL_TEXTURE_2D);
    f->glBindTexture(GL_TEXTURE_2D, mId);
}

void TextureObject::release(QOpenGLFunctions_2_1 *f)
{
    f->glBindTexture(GL_TEXTURE_2D, 0);
    f->glDisable(GL_TEXTURE_2D);
}
