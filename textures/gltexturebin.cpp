/*
 * Defers deleting OpenGL textures until a context is current. dispose deletes at once when a
 * context is current; otherwise it queues the QOpenGLTexture or the raw name in static lists.
 * collect empties both lists under a context. bind calls collect before every bind, so the queue
 * drains while drawing.
 */
#include "gltexturebin.h"

#include <QList>
#include <QOpenGLContext>
#include <QOpenGLTexture>
#include <QVector>

namespace {

// Function-local statics are built on first use.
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

void GLTextureBin::dispose(GLuint texture)
{
    if (!texture)
        return;
    if (QOpenGLContext *context = QOpenGLContext::currentContext())
        context->functions()->glDeleteTextures(1, &texture);
    else
        keptTextureNames() << texture;
}

void GLTextureBin::collect()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context)
        return;
    // qDeleteAll leaves dangling pointers in the list, so it is cleared right after.
    qDeleteAll(kept());
    kept().clear();
    QVector<GLuint> &names = keptTextureNames();
    // All queued names go in a single glDeleteTextures call.
    if (!names.isEmpty())
        context->functions()->glDeleteTextures(GLsizei(names.size()), names.constData());
    names.clear();
}

int GLTextureBin::pending()
{
    return kept().size() + keptTextureNames().size();
}

void GLTextureBin::bind(QOpenGLTexture *&texture, GLenum target, const std::function<void()> &upload)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context)
        return;
    collect();
    // upload is expected to set texture through the reference; the second check covers an upload
    // that left none.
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
