#ifndef TEXTUREVIDEO_H
#define TEXTUREVIDEO_H

#include "frameconverter.h"
#include "frameupload.h"
#include "texture.h"
#include "videodecoder.h"

#include "interfaces/interfaceaudiosource.h"
#include "interfaces/interfaceplayhead.h"

#include <QFuture>

// The texture of a media file: the picture at the playback position, which is
// the elapsed global time modulo the media's length, so every video loops.
// Decodes forward on each update (on the thread pool with async), converts
// the picture to RGB or RGBA and uploads it when it changed. Files with one
// picture (an image, a cover) are still; files without pictures show red.
class TextureVideo : public Texture, public InterfacePlayhead, public InterfaceAudioSource
{
    Q_OBJECT
    Q_INTERFACES(InterfacePlayhead InterfaceAudioSource)

public:
    // Opens the file and decodes its first picture at once; a file that can't
    // be played leaves an inert texture with an empty image size.
    explicit TextureVideo(const QString &fileName);
    ~TextureVideo() override;

    QSize textureSize() const override { return mTextureSize; }
    QSize imageSize() const override { return mConverter.size(); }
    const uchar *imageData() const override { return mConverter.data(); }
    int bytesPerLine() const override { return mConverter.bytesPerLine(); }
    QImage::Format imageFormat() const override { return mConverter.imageFormat(); }
    void bind() override;
    void release() override;
    bool isAnimated() const override { return !mStill; }
    void update(qint64 time, bool async) override;
    QString name() const override { return mFileName; }
    // The time between pictures in µs.
    virtual int framePeriod() const;

    qint64 duration() override;
    qint64 position() override;
    qint64 frameOffset() override;
    // Sound is not decoded: nothing is added.
    void mixAudio(AudioRequest request) override;

    bool hasFailed() const { return mFailed; }
    // The playback time in seconds of the picture in the CPU image; -1 while
    // none belongs to the current pass.
    double shownStart() const { return mShownStart; }
    // Seeks the decoder made since the file was opened.
    int seekCount() const { return mDecoder.seekCount(); }

private:
    bool open();
    bool decodeFirstPicture();
    bool showPicture();
    bool showRed();
    void decodeStep(double t);
    double target(qint64 now) const;
    void waitForStep();
    void fail();

    QString mFileName;
    VideoDecoder mDecoder;
    FrameConverter mConverter;
    FrameUpload mUpload;
    QFuture<void> mStep;
    QSize mSourceSize;
    QSize mTextureSize;
    double mShownStart = -1.0;
    // The time of the file's first picture.
    double mFirstStart = 0.0;
    // Counts the pictures put into the CPU image; the upload follows it.
    quint64 mShownSerial = 0;
    quint64 mUploadedSerial = 0;
    bool mStill = false;
    bool mFailed = false;
};

#endif // TEXTUREVIDEO_H
