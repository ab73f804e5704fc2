#include "gltexturebin.h"

#include <QList>
#include <QOpenGLContext>
#include <QOpenGLTexture>
#include <QVector>

namespace {

QList<QOpenGLTexture *> &kept()
{
    static QList<QOpenGLTexture *> textures;
    return textures;
}

QVector<GLuint> &keptTextureNames()
{
    static QVector<GLuint> names;
    return names;
}

QVector<GLuint> &keptBufferNames()
{
    static QVector<GLuint> names;
    return names;
}

void deleteNames(QOpenGLFunctions *f, const QVector<GLuint> &textures, const QVector<GLuint> &buffers)
{
    if (!textures.isEmpty())
        f->glDeleteTextures(GLsizei(textures.size()), textures.constData());
    if (!buffers.isEmpty())
        f->glDeleteBuffers(GLsizei(buffers.size()), buffers.constData());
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

void GLTextureBin::dispose(GLuint texture, GLuint buffer)
{
    QVector<GLuint> textures;
    QVector<GLuint> buffers;
    if (texture)
        textures << texture;
    if (buffer)
        buffers << buffer;
    if (QOpenGLContext *context = QOpenGLContext::currentContext()) {
        deleteNames(context->functions(), textures, buffers);
        return;
    }
    keptTextureNames() += textures;
    keptBufferNames() += buffers;
}

void GLTextureBin::collect()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context)
        return;
    qDeleteAll(kept());
    kept().clear();
    deleteNames(context->functions(), keptTextureNames(), keptBufferNames());
    keptTextureNames().clear();
    keptBufferNames().clear();
}

int GLTextureBin::pending()
{
    return kept().size() + keptTextureNames().size() + keptBufferNames().size();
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
