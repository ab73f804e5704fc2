/*
 * Paints a gradient's stops into a 256 x 1 RGB32 image once at construction and uploads it as a 1D
 * texture at the first bind. GLTextureBin handles binding and deferred deletion.
 */
#include "texturegradient.h"

#include "app/app.h"
#include "textures/gltexturebin.h"

#include <QDateTime>
#include <QLinearGradient>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLTexture>
#include <QPainter>

TextureGradient::TextureGradient(const QGradientStops &stops)
    : mStops(stops)
    , mImage(Width, 1, QImage::Format_RGB32)
{
    // Opaque black under stops that are not opaque.
    mImage.fill(Qt::black);
    // Spanning 0 to Width-1 makes the first and last texels take the end stops exactly.
    QLinearGradient gradient(QPointF(0, 0), QPointF(Width - 1, 0));
    gradient.setStops(stops);
    QPainter painter(&mImage);
    painter.fillRect(mImage.rect(), QBrush(gradient));
}

TextureGradient::~TextureGradient()
{
    GLTextureBin::dispose(mTexture);
}

void TextureGradient::upload()
{
    auto texture = new QOpenGLTexture(QOpenGLTexture::Target1D);
    if (!texture->create()) {
        delete texture;
        return;
    }
    mTexture = texture;
    texture->setSize(Width);
    texture->setFormat(QOpenGLTexture::RGBA8_UNorm);
    texture->setMipLevels(1);
    // Format_RGB32 stores pixels as 0xffRRGGBB words, which read as BGRA bytes on a little-endian
    // machine.
    texture->allocateStorage(QOpenGLTexture::BGRA, QOpenGLTexture::UInt8);
    texture->setData(QOpenGLTexture::BGRA, QOpenGLTexture::UInt8, mImage.constBits());
    // Repeat wrap makes texture coordinates outside 0..1 wrap around the gradient.
    texture->setWrapMode(QOpenGLTexture::Repeat);
    texture->setMinMagFilters(QOpenGLTexture::Linear, QOpenGLTexture::Linear);
    const App *app = App::instance();
    // Anisotropy is set only for levels above 1.
    if (app && app->anisotropicLevel() > 1 && texture->hasFeature(QOpenGLTexture::AnisotropicFiltering))
        texture->setMaximumAnisotropy(float(app->anisotropicLevel()));
    texture->release();
    mLastUpdate = QDateTime::currentMSecsSinceEpoch();
}

void TextureGradient::bind()
{
    GLTextureBin::bind(mTexture, GL_TEXTURE_1D, [this] { upload(); });
}

void TextureGradient::release()
{
    GLTextureBin::release(mTexture, GL_TEXTURE_1D);
}
