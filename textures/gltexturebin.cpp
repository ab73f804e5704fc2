#include "gltexturebin.h"

#include <QList>
#include <QOpenGLContext>
#include <QOpenGLTexture>

namespace {

QList<QOpenGLTexture *> &kept()
{
    static QList<QOpenGLTexture *> textures;
    return textures;
}

} // namespace

void GLTextureBin::dispose(QOpenGLTexture *texture)
{
    if (!texture)
        return;
    if (QOpenGLContext::currentContext())
        delete texture;
    else
        kept().append(texture);
}

void GLTextureBin::collect()
{
    if (!QOpenGLContext::currentContext())
        return;
    qDeleteAll(kept());
    kept().clear();
}

int GLTextureBin::pending()
{
    return kept().size();
}

void GLTextureBin::bind(QOpenGLTexture *&texture, GLenum target, const std::function<void()> &upload)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context)
        return;
    collect();
    if (!texture)
        upload();
    if (!texture)
        return;
    context->functions()->glEnable(target);
    texture->bind();
}

void GLTextureBin::release(QOpenGLTexture *texture, GLenum target)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context)
        return;
    if (texture)
        texture->release();
    context->functions()->glDisable(target);
}
