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
