#ifndef TEXTUREVIDEO_H
#define TEXTUREVIDEO_H

#include "audiobufferlist.h"
#include "audiodecoder.h"
#include "frameconverter.h"
#include "frameupload.h"
#include "texture.h"
#include "videodecoder.h"

#include "interfaces/interfaceaudiosource.h"
#include "interfaces/interfaceplayhead.h"

#include <QFuture>
#include <QPointer>

// The texture of a media file: the picture at the playback position, which is
// the elapsed global time modulo the media's length, so every video loops.
// Decodes forward on each update (on the thread pool with async), converts
// the picture to RGB or RGBA and uploads it when it changed. Files with one
// picture (an image, a cover) are still; files without pictures show red.
// The sound is decoded alongside, kept on a 48 kHz timeline that follows the
// playback position, and mixed by the audio output a plug-in may register.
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
    // Playing again also maps the sound anew onto the output's timeline.
    void play() override;
    QString name() const override { return mFileName; }
    // The time between pictures in µs.
    virtual int framePeriod() const;

    qint64 duration() override;
    qint64 position() override;
    qint64 frameOffset() override;
    // Called from the audio output's thread: adds the sound for the request,
    // scaled by its gain and the volume; nothing while paused or unused.
    void mixAudio(AudioRequest request) override;

    bool hasFailed() const { return mFailed; }
    // The playback time in seconds of the picture in the CPU image; -1 while
    // none belongs to the current pass.
    double shownStart() const { return mShownStart; }
    // Seeks the decoder made since the file was opened.
    int seekCount() const { return mDecoder.seekCount(); }
    // Whether the file's sound is decoded.
    bool hasSound() const { return mDecoder.hasAudio(); }
    // The decoded sound, as the audio output mixes it.
    const AudioBufferList &sound() const { return mSound; }

signals:
    // A new picture went up into the OpenGL texture.
    void textureUpdate();

private:
    bool open();
    // Sets up the decoding of the sound; a file with pictures plays on
    // without sound that can't be decoded.
    bool openSound();
    void addToAudioOutput();
    bool decodeFirstPicture();
    bool showPicture();
    bool convertPicture();
    // Whether HAP pictures go up as their S3TC blocks: only into storage of
    // the picture's own size (blocks cannot be scaled or padded), with
    // OpenGL taking S3TC.
    bool wantHapBlocks(bool s3tc) const;
    bool showRed();
    void decodeStep(double t);
    double target(qint64 now) const;
    void waitForStep();
    void fail();

    QString mFileName;
    VideoDecoder mDecoder;
    AudioBufferList mSound;
    AudioDecoder mAudioDecoder{mSound};
    // The audio output this texture was added to, while it lives.
    QPointer<QObject> mAudioOutput;
    FrameConverter mConverter;
    FrameUpload mUpload;
    // The HAP picture shown, when its blocks are uploaded as they are.
    HapPicture mHapShown;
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
