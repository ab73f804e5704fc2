/*
 * Supplies the behaviour that every texture kind shares: a clamped use count and a volume held in
 * atomics, and pause, play and rewind passed to the PlaybackClock with the global time of the
 * tick. In pause and play the clock reads the old paused flag before it is changed.
 */
#include "texture.h"

#include "interfaces/interfaceapp.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>

Texture::Texture()
    : QObject(nullptr)
    , mLastUpdate(QDateTime::currentMSecsSinceEpoch())
{
}

Texture::~Texture()
{
    qDebug() << "~Texture()";
}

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
    // Clamped at 0: a count of 1 with delta -3 gives 0, not -2.
    mUseCount = qMax(mUseCount + delta, 0);
    return mUseCount;
}

double Texture::volume() const
{
    return mVolume;
}

QSizeF Texture::usedFraction() const
{
    const QSize image = imageSize();
    const QSize storage = textureSize();
    if (image.width() <= 0 || image.height() <= 0 || storage.width() <= 0 || storage.height() <= 0)
        return QSizeF(1.0, 1.0);
    // Example: a 300 x 200 picture in 512 x 256 storage gives (0.586, 0.781).
    return QSizeF(double(image.width()) / storage.width(), double(image.height()) / storage.height());
}

void Texture::pause()
{
    mClock.pause(globalTime(), mPaused);
    mPaused = true;
}

void Texture::play()
{
    mClock.play(globalTime(), mPaused);
    mPaused = false;
}

void Texture::rewind()
{
    mClock.rewind();
}

void Texture::setVolume(double volume)
{
    qDebug() << "Texture volume" << volume;
    mVolume = volume;
}

qint64 Texture::globalTime()
{
    const InterfaceApp *app = qobject_cast<InterfaceApp *>(QCoreApplication::instance());
    // Without an InterfaceApp application, the time is 0.
    return app ? app->globalTime() : 0;
}
