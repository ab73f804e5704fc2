#ifndef TEXTURESPOUT_H
#define TEXTURESPOUT_H

#include "sharekit.h"
#include "textures/texture.h"

#include <QByteArray>

#include <memory>

// A texture fed by another program's sender: on every tick while a brush uses
// it and it plays, the sender's newest frame, copied meanwhile on a thread of
// its own, is brought into the receiver's own OpenGL texture. The host never
// uploads it: imageData is null.
class TextureSpout : public Texture
{
    Q_OBJECT

public:
    TextureSpout();
    ~TextureSpout() override;

    // Opens a receiver for the sender (closing the one before), updates once
    // and joins the host's updating textures. A name longer than 255 bytes is
    // refused as an empty one, which no sender has.
    void connectToSender(const QString &name);

    QSize textureSize() const override { return QSize(mWidth, mHeight); }
    QSize imageSize() const override { return QSize(mWidth, mHeight); }
    const uchar *imageData() const override { return nullptr; }
    int bytesPerLine() const override { return 0; }
    QImage::Format imageFormat() const override { return QImage::Format_RGB888; }
    void bind() override;
    void release() override;
    bool isAnimated() const override { return true; }
    // Receives the sender's frame; nothing while paused, unused, without a
    // receiver or without a current OpenGL context.
    void update(qint64 time, bool async) override;
    QString name() const override { return QString::fromLatin1(mName); }
    // Why the sender's pictures are refused, in the user's words; empty
    // while none is.
    QString problem() const { return mReceiver ? mReceiver->receiveProblem() : QString(); }

signals:
    // Declared for plug-ins that look it up, never emitted.
    void textureUpdate();

private:
    // Leaves the host's updating list and closes the receiver.
    void disconnectFromSender();

    std::unique_ptr<ShareKit> mReceiver;
    QByteArray mName;
    int mWidth = -1;
    int mHeight = -1;
};

#endif // TEXTURESPOUT_H
