#ifndef TEXTURE_H
#define TEXTURE_H

#include <QObject>
#include <QSize>
#include <QSizeF>

// Base class of every picture source a brush can draw with. Held through
// QSharedPointer<Texture>; its object name is the text form of the QUuid of
// the library entry it was loaded for, which brush records store.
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
    // With a current context: create the texture object on first use, upload
    // the current frame when it changed, enable the target and bind it on the
    // active texture unit.
    virtual void bind() = 0;
    // Unbind and disable the target on the active texture unit.
    virtual void release() = 0;
    // True when the content changes over time.
    virtual bool isAnimated() const = 0;
    // Per-tick advance at the global time in ms; still kinds do nothing.
    virtual void update(qint64 time, bool async);
    virtual int useCount() const;
    // Adds delta to the use count, never going below 0; returns the new count.
    virtual int addUse(int delta);

    // Time in ms since the epoch of the last change of the content.
    qint64 lastUpdate() const { return mLastUpdate; }
    // The part of the storage that the picture fills: (1, 1) while either
    // size has a side of 0 or less, so callers never divide by zero.
    QSizeF usedFraction() const;

protected:
    qint64 mLastUpdate;

private:
    int mUseCount = 0;
};

#endif // TEXTURE_H
