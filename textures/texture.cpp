#include "texture.h"

#include <QDateTime>

Texture::Texture()
    : QObject(nullptr)
    , mLastUpdate(QDateTime::currentMSecsSinceEpoch())
{
}

Texture::~Texture() = default;

void Texture::update(qint64 time, bool async)
{
    Q_UNUSED(time)
    Q_UNUSED(async)
}

int Texture::useCount() const
{
    return mUseCount;
}

int Texture::addUse(int delta)
{
    mUseCount = qMax(mUseCount + delta, 0);
    return mUseCount;
}

QSizeF Texture::usedFraction() const
{
    const QSize image = imageSize();
    const QSize storage = textureSize();
    if (image.width() <= 0 || image.height() <= 0 || storage.width() <= 0 || storage.height() <= 0)
        return QSizeF(1.0, 1.0);
    return QSizeF(double(image.width()) / storage.width(), double(image.height()) / storage.height());
}
