/*
 * Turns a still brush picture into a mipmapped 2D texture lazily: GLTextureBin::bind calls upload
 * only while mTexture is null. The destructor hands the texture to the bin, so it is deleted while
 * a context is current.
 */
#include "texturebrush.h"

#include "app/app.h"
#include "textures/gltexturebin.h"

#include <QDateTime>
#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLTexture>

TextureBrush::TextureBrush(const QString &fileName, const QImage &image)
    : mFileName(fileName)
    , mImage(image)
    , mSize(image.size())
{
}

TextureBrush::~TextureBrush()
{
    qDebug() << "Unloading:" << mFileName;
    GLTextureBin::dispose(mTexture);
}

void TextureBrush::upload()
{
    if (mImage.isNull())
        return;
    auto texture = new QOpenGLTexture(mImage, QOpenGLTexture::GenerateMipMaps);
    // On failure mTexture stays null, so the next bind tries the upload again.
    if (!texture->isCreated()) {
        qWarning() << "Couldn't make the OpenGL texture of brush image" << mFileName;
        delete texture;
        return;
    }
    mTexture = texture;
    texture->setMinMagFilters(QOpenGLTexture::LinearMipMapLinear, QOpenGLTexture::Linear);
    const App *app = App::instance();
    if (app && texture->hasFeature(QOpenGLTexture::AnisotropicFiltering))
        texture->setMaximumAnisotropy(float(app->anisotropicLevel()));
    texture->release();
    mLastUpdate = QDateTime::currentMSecsSinceEpoch();
}

void TextureBrush::bind()
{
    GLTextureBin::bind(mTexture, GL_TEXTURE_2D, [this] { upload(); });
}

void TextureBrush::release()
{
    GLTextureBin::release(mTexture, GL_TEXTURE_2D);
}
