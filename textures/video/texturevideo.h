#ifndef TEXTUREVIDEO_H
#define TEXTUREVIDEO_H

#include "audiodecoder.h"
#include "frameconverter.h"
#include "frameupload.h"
#include "soundreader.h"
#include "textures/audiobufferlist.h"
#include "textures/texture.h"
#include "videodecoder.h"
#include "videoreader.h"

#include "interfaces/interfaceaudiosource.h"
#include "interfaces/interfaceplayhead.h"

#include <QDeadlineTimer>
#include <QPointer>

#include <memory>

// The texture of a media file: the picture at the playback position, which is
// the elapsed global time modulo the media's length, so every video loops.
// A reader decodes ahead of the position on its own thread, converting the
// pictures to four bytes a pixel; each update picks the picture of its time
// and the bind uploads it when it changed. A late reader is waited for a
// little at most, the same few milliseconds for all the textures of a tick
// (TickWait; with async not at all); beyond that a late video shows its newest
// picture, so that a slow file never holds the output. Files with one picture (an image, a
// cover) are still; files without pictures show red. The sound is decoded
// alongside, kept on a 48 kHz timeline that follows the playback position,
// and mixed by the audio output a plug-in may register; the sound of files
// whose pictures do not move is decoded on a thread of its own. The GUI
// thread never reads the file, nor waits for a thread that does, once the
// texture is open.
class TextureVideo : public Texture, public InterfacePlayhead, public InterfaceAudioSource
{
    Q_OBJECT
    Q_INTERFACES(InterfacePlayhead InterfaceAudioSource)
    // What the user is told of a file that is damaged partway and plays what
    // it holds; empty while no damage was met.
    Q_PROPERTY(QString damage READ damage NOTIFY damaged)

public:
    // Opens the file and decodes its first picture at once; a file that can't
    // be played leaves an inert texture with an empty image size.
    explicit TextureVideo(const QString &fileName);
    ~TextureVideo() override;

    QSize textureSize() const override { return mTextureSize; }
    QSize imageSize() const override { return image() ? image()->size() : QSize(); }
    const uchar *imageData() const override { return image() ? image()->data() : nullptr; }
    int bytesPerLine() const override { return image() ? image()->bytesPerLine() : 0; }
    QImage::Format imageFormat() const override { return image() ? image()->imageFormat() : QImage::Format_RGBX8888; }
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
    QString damage() const { return mDamage; }
    // The playback time in seconds of the picture in the CPU image; -1 while
    // none belongs to the current pass.
    double shownStart() const { return mShownStart; }
    // Seeks the decoder made since the file was opened.
    int seekCount() const { return mDecoder.seekCount(); }
    // Pictures decoded and dropped because playback had passed them.
    int skipCount() const { return mReader.skipCount(); }
    // Whether the sound of a file whose pictures do not move is decoded
    // towards the latest position the updates handed its reader.
    bool soundCaughtUp() const { return mSoundReader.caughtUp(); }
    // Whether the file's sound is decoded.
    bool hasSound() const { return mDecoder.hasAudio(); }
    // The decoded sound, as the audio output mixes it.
    const AudioBufferList &sound() const { return mSound; }

signals:
    // Declared for plug-ins that look it up, never emitted: a slot connected
    // to it would run in the middle of drawing a frame.
    void textureUpdate();
    // The first damage met in the file, once, on the GUI thread.
    void damaged(const QString &damage);

private:
    bool open();
    // Sets up the decoding of the sound; a file with pictures plays on
    // without sound that can't be decoded.
    bool openSound();
    void addToAudioOutput();
    bool decodeFirstPicture();
    // Converts the decoder's picture into the first one shown.
    bool showFirstPicture();
    // The pixels of the CPU image; null once failed.
    const FrameConverter *image() const;
    // Whether HAP pictures go up as their S3TC blocks: only into storage of
    // the picture's own size (blocks cannot be scaled, padded or turned),
    // with OpenGL taking S3TC.
    bool wantHapBlocks(bool s3tc) const;
    bool showRed();
    // Hands the reader the playback position and shows its picture.
    void showPosition(qint64 now, bool jump, QDeadlineTimer wait);
    // The playback position in µs, from the first pass on.
    qint64 target(qint64 now) const;
    void fail();
    // Tells the first damage the decoder met, once: the log and damaged.
    void tellDamage();
    // Makes the OpenGL storage and uploads the picture shown, on the OpenGL
    // thread, when the caller is not the GUI thread and that thread runs.
    void makeStorageAhead();
    // With a context current: the storage, fitted to the driver's limits;
    // false once failed.
    bool makeStorage(QOpenGLFunctions_2_1 *f);
    // Once the reader asked to stop for pictures of another kind has ended:
    // the CPU image of the new size, and true; false while it still runs.
    bool renewPictures();
    // Uploads the picture shown into the bound texture; returns the bytes.
    // With betweenBands, in bands (FrameUpload::upload).
    int uploadShown(QOpenGLFunctions_2_1 *f, const std::function<bool()> &betweenBands = {});

    // What the reader's thread uses, held apart from the texture: a texture
    // that goes while its reader is held in a read the system holds (a hung
    // network mount) leaves it to that thread, which drops it when the read
    // ends, unless the process ends first. Otherwise the file service closes
    // it, as a close on a share may wait as long as a read.
    struct Playback
    {
        VideoDecoder decoder;
        AudioBufferList sound;
        AudioDecoder audioDecoder{sound};
        VideoReader reader{decoder};
        SoundReader soundReader{decoder, audioDecoder, sound};
    };

    QString mFileName;
    std::shared_ptr<Playback> mPlayback = std::make_shared<Playback>();
    VideoDecoder &mDecoder = mPlayback->decoder;
    AudioBufferList &mSound = mPlayback->sound;
    AudioDecoder &mAudioDecoder = mPlayback->audioDecoder;
    // The audio output this texture was added to, while it lives.
    QPointer<QObject> mAudioOutput;
    VideoReader &mReader = mPlayback->reader;
    SoundReader &mSoundReader = mPlayback->soundReader;
    FrameUpload mUpload;
    // The pictures the reader makes from its next start, once it has ended:
    // set when the storage asks for others than those it makes.
    bool mRenewing = false;
    QSize mRenewSize;
    bool mRenewHapBlocks = false;
    QSize mSourceSize;
    QSize mTextureSize;
    double mShownStart = -1.0;
    // The time of the file's first picture.
    double mFirstStart = 0.0;
    // The position and the wall clock at the last update: a position that
    // moved much further than the wall clock jumped.
    qint64 mLastTarget = 0;
    qint64 mLastWallClock = 0;
    // Counts the pictures put into the CPU image; the upload follows it.
    quint64 mShownSerial = 0;
    quint64 mUploadedSerial = 0;
    bool mStill = false;
    // The pictures have alpha.
    bool mAlpha = false;
    bool mFailed = false;
    QString mDamage;
};

#endif // TEXTUREVIDEO_H
