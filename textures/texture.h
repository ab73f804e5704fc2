#ifndef TEXTURE_H
#define TEXTURE_H

#include "playbackclock.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <atomic>

// Base class of every picture source a brush can draw with. Held through
// QSharedPointer<Texture>; its object name is the text form of the QUuid of
// the library entry it was loaded for, which brush records store.
// Plug-ins compile this class from the same source: the order of its virtual
// functions and slots and its members are part of their contract.
class Texture : public QObject
{
    Q_OBJECT

public:
    Texture();
    ~Texture() override;

    // Size of the OpenGL storage (the image fitted for upload, possibly
    // padded); empty while nothing is loaded.
    virtual QSize textureSize() const = 0;
    // Size of the picture inside the storage; empty when loading failed.
    virtual QSize imageSize() const = 0;
    // CPU pixels of the current frame (imageSize, bytesPerLine apart, in
    // imageFormat), or null.
    virtual const uchar *imageData() const = 0;
    virtual int bytesPerLine() const = 0;
    virtual QImage::Format imageFormat() const = 0;
    // With a current context: create the texture object on first use, upload
    // the current frame when it changed, enable the target and bind it on the
    // active texture unit.
    virtual void bind() = 0;
    // Unbind and disable the target on the active texture unit.
    virtual void release() = 0;
    // True when the content changes over time.
    virtual bool isAnimated() const = 0;
    // Per-tick advance at the global time in ms; still kinds do nothing.
    // With async the kind may run its work on the thread pool, through
    // App::addDecodeFuture.
    virtual void update(qint64 time, bool async);
    virtual int useCount() const;
    // Adds delta to the use count, never going below 0; returns the new count.
    virtual int addUse(int delta);
    // File name of the source; empty for kinds without a file.
    virtual QString name() const = 0;
    // Audio gain of the texture.
    virtual double volume() const;

    // Time in ms since the epoch of the last change of the content.
    qint64 lastUpdate() const { return mLastUpdate; }
    // The part of the storage that the picture fills: (1, 1) while either
    // size has a side of 0 or less, so callers never divide by zero.
    QSizeF usedFraction() const;
    bool isPaused() const { return mPaused; }

public slots:
    // Pausing keeps the playback position; playing carries on from it.
    virtual void pause();
    virtual void play();
    // Time-based kinds start again at position 0 on their next update.
    virtual void rewind();
    virtual void setVolume(double volume);

protected:
    // The global time in ms of the current tick.
    static qint64 globalTime();

    qint64 mLastUpdate;
    // Atomics: the audio output's thread reads them while the GUI thread
    // changes them.
    std::atomic<bool> mPaused{false};
    std::atomic<double> mVolume{1.0};
    // Read by the time-based kinds; pause, play and rewind keep it.
    PlaybackClock mClock;

private:
    std::atomic<int> mUseCount{0};
};

#endif // TEXTURE_H
