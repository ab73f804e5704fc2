#include "texturevideo.h"

#include "textures/textureloader.h"
#include "textures/tickwait.h"

#include "app/app.h"
#include "app/files/fileservice.h"
#include "app/opengl/openglworker.h"
#include "app/pooltasks.h"
#include "interfaces/interfaceaudio.h"

#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>

#include <cmath>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace {

QOpenGLFunctions_2_1 *currentFunctions()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? context->versionFunctions<QOpenGLFunctions_2_1>() : nullptr;
}

// Whether the current context takes S3TC blocks.
bool contextTakesS3tc()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context && context->hasExtension("GL_EXT_texture_compression_s3tc");
}

bool hasAlpha(int format)
{
    const AVPixFmtDescriptor *descriptor = av_pix_fmt_desc_get(AVPixelFormat(format));
    return descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA);
}

// Far enough past a picture's end to need the next one.
constexpr double nextPictureMargin = 0.001;
// A position that moves this much further than the wall clock (µs) jumped:
// the reader seeks there rather than decoding through.
constexpr qint64 jumpMargin = 1000000;
// The picture of a file without pictures: a red square of this side.
constexpr int soundOnlySide = 256;
} // namespace

TextureVideo::TextureVideo(const QString &fileName)
    : mFileName(fileName)
{
    App *app = App::instance();
    // Decode steps of other textures may still use FFmpeg.
    if (app)
        app->waitForDecodes();
    if (!open()) {
        fail();
        return;
    }
    // Opened on the thread pool: the storage and the first picture go up
    // on the OpenGL thread, so that the first draw only binds.
    makeStorageAhead();
    if (app && (!mStill || mDecoder.hasAudio()))
        TextureLoader::joinTick(this);
    if (mDecoder.hasAudio())
        addToAudioOutput();
    tellDamage();
}

TextureVideo::~TextureVideo()
{
    // The output stops calling mixAudio before anything goes.
    if (InterfaceAudio *output = qobject_cast<InterfaceAudio *>(mAudioOutput.data()))
        output->removeSource(this);
    // Not waited for: a reader held in a read the system holds never ends.
    mReader.leave(mPlayback);
    mSoundReader.leave(mPlayback);
    TextureLoader::leaveTick(this);
    qDebug().noquote() << "Unloading:" << mFileName;
    // The decoders close their file where the file service runs.
    FileService::run(mFileName, FileService::Urgency::Background, [playback = std::move(mPlayback)]() {});
}

void TextureVideo::addToAudioOutput()
{
    App *app = App::instance();
    QObject *object = app ? app->findObject(interfaceAudioUuid()) : nullptr;
    InterfaceAudio *output = qobject_cast<InterfaceAudio *>(object);
    if (!output)
        return;
    mAudioOutput = object;
    output->addSource(this);
}

bool TextureVideo::openSound()
{
    if (!mDecoder.hasAudio())
        return true;
    if (mAudioDecoder.open(mDecoder.audioCodec(), mDecoder.audioTimeBase(), mDecoder.startMicroseconds(),
                           mDecoder.duration())) {
        mDecoder.setSound(&mAudioDecoder);
        return true;
    }
    qWarning().noquote() << "Couldn't set up the sound of" << mFileName;
    mDecoder.dropAudio();
    return mDecoder.hasVideo();
}

bool TextureVideo::open()
{
    if (!mDecoder.open(mFileName) || !openSound())
        return false;
    if (mDecoder.hasAttachedPicture()) {
        mStill = true;
        if (mDecoder.decodeAttachedPicture())
            return showFirstPicture();
    } else if (mDecoder.hasVideo()) {
        return decodeFirstPicture();
    }
    return showRed();
}

bool TextureVideo::decodeFirstPicture()
{
    // A video stream that yields no picture in two passes is given up.
    VideoDecoder::Step step = VideoDecoder::Step::Rewound;
    for (int pass = 0; pass < 2 && step != VideoDecoder::Step::Reached; ++pass) {
        step = mDecoder.decodeTo(0.0);
        if (step == VideoDecoder::Step::Failed)
            return false;
    }
    if (!mDecoder.picture()) {
        qWarning().noquote() << QStringLiteral("%1: %2").arg(
            mFileName,
            mDecoder.damagedAt() >= 0 ? tr("the file is damaged: no picture in it can be read")
                                      : tr("no picture in it can be read"));
        return false;
    }
    if (!showFirstPicture())
        return false;
    mFirstStart = mShownStart;
    // A stream that ends after its first picture is a still picture.
    step = mDecoder.decodeTo(mDecoder.decodedStart() + mDecoder.decodedDuration() + nextPictureMargin);
    if (step == VideoDecoder::Step::Failed)
        return false;
    mStill = step == VideoDecoder::Step::Rewound;
    // The decoding threads come with playing, on the reader's thread.
    if (!mDecoder.fitsPlaying(!mStill))
        return false;
    // The CPU image keeps FFmpeg's picture for the tiles; HAP pictures that
    // can go up as they are come as blocks from the reader's first on.
    if (wantHapBlocks(contextTakesS3tc()))
        mDecoder.setHapBlocks(true);
    return true;
}

bool TextureVideo::wantHapBlocks(bool s3tc) const
{
    return s3tc && !mStill && mDecoder.hasS3tcHap() && mTextureSize == mSourceSize
        && mDecoder.orientation().isUpright();
}

bool TextureVideo::showFirstPicture()
{
    // Converting a large picture takes a while: nobody wants it once the
    // program quits or the opening was called off.
    if (PoolTasks::stopping())
        return false;
    const AVFrame *picture = mDecoder.picture();
    // Sized as it is shown: a picture shown turned a quarter swaps its sides.
    const PictureOrientation orientation = mDecoder.orientation();
    mSourceSize = orientation.turned(QSize(picture->width, picture->height));
    QSize image;
    App::instance()->fitTextureSize(mSourceSize, image, mTextureSize);
    qDebug().noquote() << "Scaling" << mFileName << QString("SRC: %1x%2").arg(picture->width).arg(picture->height)
                       << QString("IMG: %1x%2").arg(image.width()).arg(image.height())
                       << QString("TEX: %1x%2").arg(mTextureSize.width()).arg(mTextureSize.height());
    mAlpha = hasAlpha(picture->format);
    ReadyPicture &first = mReader.first();
    if (!first.pixels.setTarget(image, mAlpha, orientation) || !first.pixels.convert(picture))
        return false;
    first.start = mDecoder.decodedStart();
    first.begin = qRound64(first.start * 1e6);
    first.end = first.begin + qRound64(mDecoder.decodedDuration() * 1e6);
    mShownStart = first.start;
    ++mShownSerial;
    mLastUpdate = App::wallClock();
    return true;
}

const FrameConverter *TextureVideo::image() const
{
    const ReadyPicture *picture = mFailed ? nullptr : mReader.image();
    return picture ? &picture->pixels : nullptr;
}

bool TextureVideo::showRed()
{
    mStill = true;
    mSourceSize = QSize(soundOnlySide, soundOnlySide);
    QSize image;
    App::instance()->fitTextureSize(mSourceSize, image, mTextureSize);
    FrameConverter &pixels = mReader.first().pixels;
    if (!pixels.setTarget(image, false))
        return false;
    pixels.fill(qRgb(255, 0, 0));
    mShownStart = 0.0;
    ++mShownSerial;
    mLastUpdate = App::wallClock();
    return true;
}

void TextureVideo::tellDamage()
{
    const double at = mDecoder.damagedAt();
    if (at < 0 || !mDamage.isEmpty())
        return;
    const int seconds = int(at);
    const QString time = QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    mDamage = tr("Damaged from about %1: plays what can be read of it").arg(time);
    qWarning().noquote()
        << QStringLiteral("%1: damaged from about %2; it plays what can be read of it").arg(mFileName, time);
    emit damaged(mDamage);
}

void TextureVideo::fail()
{
    mFailed = true;
    mTextureSize = QSize();
}

void TextureVideo::update(qint64 time, bool async)
{
    if (mFailed)
        return;
    tellDamage();
    const qint64 now = globalTime();
    const bool moving = mDecoder.hasVideo() && !mStill;
    bool jump = false;
    const bool restarted = mClock.restartIfDue(now);
    if (restarted) {
        mSound.reanchor();
        // Unless the first picture is showing (as after opening), the
        // pictures start again at position 0, and so does the sound (that
        // of a file whose pictures do not move, on its reader's thread).
        if (moving && mShownStart != mFirstStart) {
            jump = true;
            mShownStart = -1.0;
            mSound.clear();
        }
    } else if (useCount() <= 0 || (mPaused && (!moving || mShownStart >= 0))) {
        // Paused, a moving picture that did not come in its tick (after a
        // rewind) is still picked up.
        return;
    }
    // While an outside clock drives the global time and has gone silent, the
    // picture holds.
    App *app = App::instance();
    const qint64 reference = app->timeReferenceWallClock();
    if (mShownStart >= 0 && reference > 0 && App::wallClock() - reference > 100)
        return;
    if (moving) {
        showPosition(now, jump, TickWait::deadline(time, async));
        return;
    }
    if (!mDecoder.hasAudio())
        return;
    const double length = mDecoder.duration();
    const double t = length > 0 ? std::fmod(target(now) / 1e6, length) : 0.0;
    // The frame offset is read here, on the GUI thread, for the reader's log.
    mSoundReader.setPosition(t, frameOffset(), restarted);
    if (mSoundReader.failed())
        fail();
}

void TextureVideo::showPosition(qint64 now, bool jump, QDeadlineTimer wait)
{
    // A file of unknown length shows its first picture.
    if (mDecoder.duration() <= 0)
        return;
    const qint64 position = target(now);
    const qint64 wallClock = App::wallClock();
    // Rewound, gone back before the picture shown, or further on than the
    // time that passed can explain (an outside clock, a changed timer): a
    // jump. A reader that merely fell behind catches up by dropping pictures.
    const ReadyPicture *shown = mReader.shown();
    jump = jump || (shown && position < mLastTarget && position < shown->begin)
        || position - mLastTarget > (wallClock - mLastWallClock) * 1000 + jumpMargin;
    mLastTarget = position;
    mLastWallClock = wallClock;
    // The picture shown stays while a reader asked to stop has not ended.
    if (!renewPictures())
        return;
    if (!mReader.isRunning()) {
        const FrameConverter *pixels = image();
        if (!pixels || !mReader.start(position, pixels->size(), mAlpha)) {
            fail();
            return;
        }
    }
    mReader.setPosition(position, jump);
    if (const ReadyPicture *picture = mReader.pick(position, wait)) {
        mShownStart = picture->start;
        ++mShownSerial;
        mLastUpdate = App::wallClock();
    }
    if (mReader.failed())
        fail();
}

qint64 TextureVideo::target(qint64 now) const
{
    if (mDecoder.duration() <= 0 || (mShownStart < 0 && App::instance()->timeReferenceWallClock() > 0))
        return 0;
    return qMax<qint64>(0, mClock.elapsed(now)) * 1000;
}

void TextureVideo::bind()
{
    QOpenGLFunctions_2_1 *f = currentFunctions();
    if (mFailed || !f)
        return;
    if (!mUpload.isCreated() && !makeStorage(f))
        return;
    mUpload.bind(f);
    if (mUploadedSerial != mShownSerial) {
        App::instance()->addTextureUploads(1);
        App::instance()->addTextureBytes(uploadShown(f));
    }
}

void TextureVideo::makeStorageAhead()
{
    OpenGLWorker::run([this](QOpenGLFunctions_2_1 *f) {
        // The storage, then the picture in bands: each a part of its own.
        if (!makeStorage(f) || !OpenGLWorker::pauseBetweenParts())
            return;
        mUpload.bind(f);
        uploadShown(f, OpenGLWorker::pauseBetweenParts);
        mUpload.release(f);
    });
}

bool TextureVideo::makeStorage(QOpenGLFunctions_2_1 *f)
{
    // Fitted again with the driver's limits: a picture opened before the
    // first context was fitted to the largest size assumed until then.
    App *app = App::instance();
    QSize size;
    app->fitTextureSize(mSourceSize, size, mTextureSize);
    // The storage is known now: HAP blocks go up as they are, or FFmpeg
    // decodes the pictures from the next update on.
    const bool hapBlocks = wantHapBlocks(contextTakesS3tc());
    if (size != mReader.image()->pixels.size() || hapBlocks != mDecoder.hapBlocks()) {
        // The reader starts again with pictures of the new kind, once it
        // has ended: it is not waited for, as a read of the file may hold it.
        mRenewing = true;
        mRenewSize = size;
        mRenewHapBlocks = hapBlocks;
        // The picture shown is converted again, or replaced.
        mShownStart = -1.0;
        mReader.askToStop();
        if (!renewPictures() && mFailed)
            return false;
    }
    // Compressed pictures come without mipmaps.
    const bool mipmaps = !hapBlocks && (mStill ? app->mipMapImage() : app->mipMapVideo());
    if (!mUpload.create(f, mTextureSize, GL_RGBA, mipmaps, hapBlocks)) {
        fail();
        return false;
    }
    mUploadedSerial = 0;
    return true;
}

bool TextureVideo::renewPictures()
{
    if (!mRenewing || mReader.threadAlive())
        return !mRenewing;
    mReader.stop();
    mRenewing = false;
    if (!mReader.image()->pixels.resize(mRenewSize)) {
        fail();
        return false;
    }
    mDecoder.setHapBlocks(mRenewHapBlocks);
    return true;
}

int TextureVideo::uploadShown(QOpenGLFunctions_2_1 *f, const std::function<bool()> &betweenBands)
{
    // Until the first HAP picture comes as blocks, FFmpeg's picture goes up.
    const ReadyPicture *shown = mReader.shown();
    const FrameConverter *pixels = image();
    const bool blocks = shown && shown->hap && shown->blocks.bytes > 0;
    const int bytes = blocks ? mUpload.uploadCompressed(f, shown->blocks.format, mTextureSize,
                                                        shown->blocks.blocks.data(), int(shown->blocks.bytes))
                             : mUpload.upload(f, pixels->data(), pixels->size(), pixels->bytesPerLine(), betweenBands);
    // An upload cut short goes up again at the next bind.
    if (blocks || bytes > 0)
        mUploadedSerial = mShownSerial;
    return bytes;
}

void TextureVideo::release()
{
    QOpenGLFunctions_2_1 *f = currentFunctions();
    if (!mFailed && f)
        mUpload.release(f);
}

int TextureVideo::framePeriod() const
{
    return int(qint64(mDecoder.framePeriod() * 1000000.0));
}

qint64 TextureVideo::duration()
{
    return qint64(mDecoder.duration() * 1000.0);
}

qint64 TextureVideo::position()
{
    const qint64 length = duration();
    if (length <= 0)
        return 0;
    const qint64 position = (globalTime() - frameOffset()) % length;
    return position < 0 ? position + length : position;
}

qint64 TextureVideo::frameOffset()
{
    return mClock.frameOffset(globalTime(), mPaused);
}

void TextureVideo::play()
{
    Texture::play();
    mSound.reanchor();
}

void TextureVideo::mixAudio(AudioRequest request)
{
    // Everything read here that other threads change is atomic, the
    // duration too (a damaged file's shortens once its data ran out).
    if (isPaused() || useCount() < 1)
        return;
    mSound.mix(request, mClock.elapsed(globalTime()), qint64(mDecoder.duration() * AudioBufferList::SampleRate),
               float(double(request.gain) * volume()));
}

// The entry point of the video module, which the program loads at the first
// media file it opens.
extern "C" Q_DECL_EXPORT Texture *quenwickOpenVideoTexture(const QString &fileName)
{
    return new TextureVideo(fileName);
}
