#include "videodecoder.h"

#include "app/pooltasks.h"
#include "audiodecoder.h"
#include "ffmpeglog.h"
#include "ffmpegregistration.h"
#include "mediainput.h"
#include "textures/dxt/hapframe.h"
#include "textures/mediabudget.h"
#include "textures/thumbnailscaler.h"
#include "videoreader.h"

#include <QDebug>
#include <QLocale>
#include <QThread>

#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace {

// A seek this far past the newest picture decoded is a break in the time, logged.
const double TimeBreakSeconds = 10.0;

// FFmpeg's text for an error code.
QString errorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return QString::fromLatin1(text);
}

// Times pass through whole microseconds, so that a picture's time and a
// playback position of the same moment compare equal.
qint64 microseconds(qint64 value, AVRational base)
{
    return av_rescale_q(value, base, AVRational{1, 1000000});
}

double seconds(qint64 value, AVRational base)
{
    return microseconds(value, base) / 1e6;
}

qint64 microseconds(double seconds)
{
    return qRound64(seconds * 1e6);
}

// The bytes a decoded picture is counted with: 8-bit RGBA, as it is shown.
constexpr qint64 BytesPerPixel = 4;

// Pictures converted for showing, each counted like a decoded one: a
// film's reader converts a few ahead of the position, the one shown among
// them.
constexpr int FilmConversions = VideoReader::Pictures;

// The texture's storage holds a picture and its mipmaps, a third more:
// four thirds of a picture.
constexpr qint64 StorageThirds = 4;

// The largest picture that the decoder's pictures, their conversions and the
// texture's storage may hold within the budget.
qint64 maximumPixels(int decoderPictures, int conversions)
{
    return MediaBudget::maximumBytes() * 3 / (BytesPerPixel * (3 * (decoderPictures + conversions) + StorageThirds));
}

qint64 pictureBytes(int width, int height)
{
    return qint64(qMax(width, 0)) * qMax(height, 0) * BytesPerPixel;
}

// What playing a file takes with that many pictures in its decoder and
// converted: theirs, the texture's storage and what making the library
// tile's picture takes.
qint64 claimedBytes(int width, int height, int decoderPictures, int conversions)
{
    const qint64 picture = pictureBytes(width, height);
    return (decoderPictures + conversions) * picture + picture * StorageThirds / 3
        + ThumbnailScaler::workingBytes(QSize(width, height));
}

// As many decoding threads as the machine has cores, as FFmpeg's own tools
// decode, while their pictures, the kept ones and the converted ones fit in
// the budget; 0 when not even one thread's do.
int threadsWithin(int width, int height, int kept, int conversions)
{
    int threads = qMax(1, QThread::idealThreadCount());
    while (threads > 0 && claimedBytes(width, height, threads + kept, conversions) > MediaBudget::maximumBytes())
        --threads;
    return threads;
}

// The pictures a decoder keeps besides those its threads decode: its
// reference pictures and those it holds back to put them in order, as the
// stream declares them. A decoder knows its reference pictures once it has
// read the parameters of the first picture (an H.264 stream's
// max_num_ref_frames); before, it counts one.
int keptPictures(const AVCodecContext *context)
{
    return qMax(1, context->refs) + qMax(0, context->has_b_frames);
}

// Whether FFmpeg reads the file as one of its image formats ("image2",
// "jpeg_pipe", "png_pipe", ...), as it reads a photo; not a film's container.
bool imageFormat(const AVInputFormat *format)
{
    const QByteArray name(format->name);
    return name.startsWith("image2") || name.endsWith("_pipe");
}

// A packet's time stamp: its presentation time, else its decoding time.
qint64 packetStamp(const AVPacket *packet)
{
    return packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
}

// Video packets that end this many seconds short of their stream's stated length
// ran out of data.
constexpr double ShortEnd = 1.0;

// Seeks that land after their position go back further, this often at most.
constexpr int maximumSeekAttempts = 3;

// A stated picture rate this many times the pictures' own at most is taken
// for one that counts empty frames.
constexpr double maximumRateFactor = 4.0;

// A cover picture lasts for ever: it is the only picture there is.
constexpr double coverDuration = 10000000.0;

} // namespace

VideoDecoder::VideoDecoder()
    : mPacket(av_packet_alloc())
    , mPicture(av_frame_alloc())
    , mAhead(av_frame_alloc())
{
    if (!mPacket || !mPicture || !mAhead)
        mFailed = true;
}

VideoDecoder::~VideoDecoder()
{
    av_packet_free(&mPacket);
    av_frame_free(&mPicture);
    av_frame_free(&mAhead);
    avcodec_free_context(&mVideoCodec);
    avcodec_free_context(&mAudioCodec);
    MediaInput::close(&mFormat);
    // Last: what the codecs say as they close still names the file.
    FFmpegLog::forgetOwner(this);
}

bool VideoDecoder::open(const QString &fileName)
{
    mFileName = fileName;
    if (mFailed)
        return false;
    registerFFmpeg();
    const FFmpegLog log(mFileName);
    FFmpegLog::nameOwner(this, mFileName);
    const int opened = MediaInput::open(&mFormat, fileName);
    if (opened < 0) {
        qDebug().noquote() << QStringLiteral("avformat_open_input failed for %1: %2").arg(fileName, errorText(opened));
        // Called off: nobody waits for this texture any more. A read the
        // quit stopped may leave FFmpeg's probe saying "invalid data".
        if (opened != AVERROR_EXIT && !PoolTasks::stopping())
            qWarning().noquote() << QStringLiteral("%1: %2").arg(fileName, MediaInput::refusal(opened));
        mFailed = true;
        return false;
    }
    // A picture size the header names is checked before any decoder looks
    // into the stream; the decoders that do get the bound of one thread's
    // pictures, for streams whose size only their pictures tell.
    for (unsigned i = 0; i < mFormat->nb_streams; ++i) {
        const AVStream *stream = mFormat->streams[i];
        const AVCodecParameters *codec = stream->codecpar;
        if (codec->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        // A still image (a photo, a cover picture) says its size only in its
        // own header, which is read before anything decodes the picture, and
        // is counted as the still it likely is until its pictures tell; a
        // stream whose container names its size, as a film's does, or is a
        // film's container that names none (MPEG-TS, raw H.264), as a film.
        QSize declared(codec->width, codec->height);
        mMoving = !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
            && (!declared.isEmpty() || !imageFormat(mFormat->iformat));
        if (declared.isEmpty())
            declared = MediaInput::declaredSize(fileName, int(i));
        // A film shown turned is counted so from the start.
        readStreamOrientation(stream);
        if (!fitsBudget(declared.width(), declared.height(), keptAtStart(codec->video_delay))) {
            mFailed = true;
            return false;
        }
        break;
    }
    std::vector<AVDictionary *> streamOptions(mFormat->nb_streams, nullptr);
    for (AVDictionary *&streamOption : streamOptions) {
        av_dict_set_int(&streamOption, "max_pixels", maximumPixels(1 + keptAtStart(0), conversions()), 0);
        av_dict_set_int(&streamOption, "threads", 1, 0);
    }
    const int info = avformat_find_stream_info(mFormat, streamOptions.data());
    for (AVDictionary *&streamOption : streamOptions)
        av_dict_free(&streamOption);
    // A file whose opening was called off, or the application's end, stops here.
    if (PoolTasks::stopping()) {
        qDebug().noquote() << QStringLiteral("Opening %1 stopped").arg(fileName);
        mFailed = true;
        return false;
    }
    // Not a failure: what the streams did not tell, their pictures will.
    if (info < 0)
        qInfo().noquote()
            << QStringLiteral("avformat_find_stream_info failed for %1: %2").arg(fileName, errorText(info));

    int videoIndex = -1;
    int audioIndex = -1;
    for (unsigned i = 0; i < mFormat->nb_streams; ++i) {
        const AVMediaType type = mFormat->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && videoIndex < 0)
            videoIndex = int(i);
        else if (type == AVMEDIA_TYPE_AUDIO && audioIndex < 0)
            audioIndex = int(i);
    }
    if (videoIndex < 0 && audioIndex < 0) {
        refuseStreams();
        return false;
    }
    if (!openStream(videoIndex, mVideo, mVideoCodec))
        return false;
    // A file with pictures plays without its sound when that can't be decoded.
    if (!openStream(audioIndex, mAudio, mAudioCodec)) {
        if (!mVideo)
            return false;
        mFailed = false;
    }
    if (!mVideo && !mAudio) {
        refuseStreams();
        return false;
    }

    // Pictures are timed from the start of the media, wherever the container starts.
    if (mVideo && mVideo->start_time != AV_NOPTS_VALUE)
        mStartMicroseconds = microseconds(mVideo->start_time, mVideo->time_base);
    else if (mFormat->start_time != AV_NOPTS_VALUE)
        mStartMicroseconds = mFormat->start_time;
    mDuration = statedLength();
    if (mVideo) {
        const AVRational rate = av_guess_frame_rate(mFormat, mVideo, nullptr);
        if (rate.num > 0 && rate.den > 0)
            mFramePeriod = av_q2d(av_inv_q(rate));
    }
    // A film of unknown length shows its first picture alone: it never loops.
    if (mVideo && mMoving && mDuration > 0 && !hasAttachedPicture() && !timeByPictures())
        return false;
    qDebug().noquote()
        << QStringLiteral("Duration: %1").arg(QString::number(mDuration.load(), 'g', QLocale::FloatingPointShortest));
    return true;
}

bool VideoDecoder::timeByPictures()
{
    // The film starts with its first picture: a stream timed by decoding
    // order alone (AVI) starts its stated times a picture or two earlier,
    // and one may state no start at all (NUT).
    Step step = nextPicture(0.0);
    if (step == Step::Reached && mDecodedStart > 0.0) {
        mStartMicroseconds += microseconds(mDecodedStart);
        mDecodedStart = 0.0;
    }
    // A length found from the time stamps of the container's packets
    // (MPEG-PS, MPEG-TS, NUT) ends with the last packet that carries one, or
    // where the last picture starts: the last picture tells where it ends,
    // once playing has started.
    mEndUntimed = mFormat->duration_estimation_method == AVFMT_DURATION_FROM_PTS;
    if (step != Step::Reached)
        return step != Step::Failed && !mFailed;
    // The second picture tells the time between pictures; the first stays
    // the decoder's picture, the second (or the end of the file) comes next.
    const double first = mDecodedStart;
    const int repeat = mPicture->repeat_pict;
    av_frame_ref(mAhead, mPicture);
    step = nextPicture(pictureEnd());
    if (step == Step::Failed || mFailed)
        return false;
    // Pictures further apart than the stated rate (a rate that counts the
    // empty frames of an AVI) last until the next.
    if (step == Step::Reached) {
        const double gap = mDecodedStart - first;
        const double times = std::round(gap / mFramePeriod);
        if (times > 1.0 && times <= maximumRateFactor && std::abs(gap - times * mFramePeriod) < mFramePeriod / 100.0)
            mFramePeriod = gap;
    }
    std::swap(mPicture, mAhead);
    if (step != Step::Reached)
        av_frame_unref(mAhead);
    mAheadKind = step == Step::Reached ? Ahead::Picture : Ahead::End;
    mHavePicture = true;
    mDecodedStart = first;
    mDecodedDuration = mFramePeriod * (1.0 + repeat / 2.0);
    return true;
}

bool VideoDecoder::finishOpening()
{
    const bool threads = mVideoCodec && mKeptPictures > 0
        && threadsWithin(mVideoCodec->width, mVideoCodec->height, mKeptPictures, conversions())
            > mVideoCodec->thread_count;
    // Left to do: an end to time, threads to add, or the sound, which the
    // opening's pictures were decoded without, to decode from the start.
    if (mOpeningFinished || (!mEndUntimed && !threads && !mSound))
        return mOpeningFinished = true;
    const FFmpegLog log(mFileName);
    const double reached = mHavePicture ? mDecodedStart : -1.0;
    if (mEndUntimed && !timeEnd())
        return false;
    restart();
    if (threads) {
        // Opened again with as many decoding threads as fit; the stream
        // stays the same, which other threads may ask about.
        AVStream *stream = nullptr;
        avcodec_free_context(&mVideoCodec);
        if (!openStream(mVideo->index, stream, mVideoCodec))
            return false;
    }
    // Decoded through from the start again, to the picture it had.
    if (!rewindToStart() || (reached >= 0 && decodeTo(reached) == Step::Failed))
        return false;
    return mOpeningFinished = true;
}

bool VideoDecoder::timeEnd()
{
    // The sound of the end is no part of playing from the start.
    AudioDecoder *sound = mSound;
    mSound = nullptr;
    // Near enough the end is decoded through to, as when playing.
    const double stated = mDuration;
    const double tail = qMax(0.0, stated - 1.0);
    Step step = Step::Reached;
    if (tail - pictureEnd() <= 1.0 || seek(tail)) {
        double end = 0.0;
        while ((step = nextPicture(stated)) == Step::Reached)
            end = qMax(end, pictureEnd());
        if (end > 0.0)
            mDuration = end;
    }
    mSound = sound;
    mEndUntimed = false;
    return step != Step::Failed && !mFailed;
}

void VideoDecoder::readStreamOrientation(const AVStream *stream)
{
    const std::optional<PictureOrientation> told = PictureOrientation::ofStream(stream);
    if (!told)
        return;
    mOrientation = *told;
    mOrientationSettled = true;
    if (!mOrientation.isUpright())
        qDebug().noquote() << QStringLiteral("%1: its display matrix has it shown %2")
                                  .arg(mFileName, QLatin1String(mOrientation.describe()));
}

void VideoDecoder::readPictureOrientation()
{
    if (mOrientationSettled)
        return;
    mOrientationSettled = true;
    const int exif = PictureOrientation::exifOrientation(mPicture);
    if (exif == 0)
        return;
    mOrientation = PictureOrientation::fromExif(exif);
    if (!mOrientation.isUpright())
        qDebug().noquote() << QStringLiteral("%1: its EXIF orientation %2 has it shown %3")
                                  .arg(mFileName, QString::number(exif), QLatin1String(mOrientation.describe()));
}

double VideoDecoder::statedLength() const
{
    // Where the streams played end, as they state it.
    qint64 end = AV_NOPTS_VALUE;
    for (const AVStream *stream : {mVideo, mAudio}) {
        if (stream && stream->start_time != AV_NOPTS_VALUE && stream->duration != AV_NOPTS_VALUE
            && stream->duration > 0)
            end = qMax(end, microseconds(stream->start_time + stream->duration, stream->time_base));
    }
    // Else where the container ends: a length its header states counts from
    // its time 0 (Matroska), one found from the packets' times from the
    // first of them (MPEG-TS).
    if (end == AV_NOPTS_VALUE && mFormat->duration != AV_NOPTS_VALUE && mFormat->duration > 0) {
        const bool fromFirst =
            mFormat->duration_estimation_method != AVFMT_DURATION_FROM_STREAM && mFormat->start_time != AV_NOPTS_VALUE;
        end = mFormat->duration + (fromFirst ? mFormat->start_time : 0);
    }
    // An unknown length ("no value") counts as 0, never as a huge negative time.
    return end == AV_NOPTS_VALUE ? 0.0 : qMax<qint64>(0, end - mStartMicroseconds) / 1e6;
}

bool VideoDecoder::openStream(int index, AVStream *&stream, AVCodecContext *&context)
{
    if (index < 0)
        return true;
    AVStream *candidate = mFormat->streams[index];
    if (candidate->codecpar->codec_id == AV_CODEC_ID_NONE)
        return true;
    const AVCodec *codec = avcodec_find_decoder(candidate->codecpar->codec_id);
    if (!codec) {
        qWarning().noquote() << QStringLiteral("%1: its %2 is in a form this program can't decode (%3)")
                                    .arg(mFileName,
                                         candidate->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
                                             ? QStringLiteral("video")
                                             : QStringLiteral("sound"),
                                         QString::fromLatin1(avcodec_get_name(candidate->codecpar->codec_id)));
        mFailed = true;
        return false;
    }
    context = avcodec_alloc_context3(codec);
    if (!context || avcodec_parameters_to_context(context, candidate->codecpar) < 0) {
        qWarning().noquote() << "Couldn't avcodec_alloc_context3" << mFileName;
        avcodec_free_context(&context);
        mFailed = true;
        return false;
    }
    context->pkt_timebase = candidate->time_base;
    // Its decoding threads' messages name the file.
    context->opaque = this;
    if (candidate->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !boundPictures(context)) {
        avcodec_free_context(&context);
        mFailed = true;
        return false;
    }
    const int opened = avcodec_open2(context, codec, nullptr);
    if (opened < 0) {
        qWarning().noquote() << "Couldn't avcodec_open2" << mFileName << errorText(opened);
        avcodec_free_context(&context);
        mFailed = true;
        return false;
    }
    stream = candidate;
    return true;
}

void VideoDecoder::refuseStreams()
{
    qWarning().noquote() << QStringLiteral("%1: it holds no picture or sound this program can play").arg(mFileName);
    mFailed = true;
}

int VideoDecoder::conversions() const
{
    return (mMoving ? FilmConversions : 1) * (mOrientation.isUpright() ? 1 : 2);
}

int VideoDecoder::keptAtStart(int heldBack) const
{
    return (mMoving ? 1 : 0) + qMax(0, heldBack);
}

bool VideoDecoder::fitsBudget(int width, int height, int kept) const
{
    if (threadsWithin(width, height, kept, conversions()) > 0)
        return true;
    qWarning().noquote()
        << QStringLiteral("Couldn't load %1: %2")
               .arg(mFileName,
                    MediaBudget::memoryRefusal(
                        QStringLiteral("its pictures of %1 x %2, decoded and shown,").arg(width).arg(height),
                        claimedBytes(width, height, 1 + kept, conversions())));
    return false;
}

bool VideoDecoder::boundPictures(AVCodecContext *context)
{
    const int kept =
        mKeptPictures > 0 ? qMax(mKeptPictures, keptPictures(context)) : keptAtStart(context->has_b_frames);
    if (!fitsBudget(context->width, context->height, kept))
        return false;
    // One thread until then (the decoding threads' own copies of the context
    // keep it to themselves).
    const int threads = mKeptPictures > 0 ? threadsWithin(context->width, context->height, kept, conversions()) : 1;
    context->thread_count = threads;
    // A picture that claims more than the threads were counted with (a
    // stream whose size changes on the way) is refused by the decoder.
    context->max_pixels = maximumPixels(threads + kept, conversions());
    return true;
}

bool VideoDecoder::fitsPlaying(bool moving)
{
    if (!mVideoCodec)
        return true;
    // A still takes its one picture; a film what its decoder keeps and the
    // pictures its reader converts ahead.
    mMoving = moving;
    if (moving)
        mKeptPictures = keptPictures(mVideoCodec);
    if (fitsBudget(mVideoCodec->width, mVideoCodec->height, mKeptPictures)) {
        mVideoCodec->max_pixels = maximumPixels(mVideoCodec->thread_count + mKeptPictures, conversions());
        return true;
    }
    mFailed = true;
    return false;
}

bool VideoDecoder::hasAttachedPicture() const
{
    return mVideo && (mVideo->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

bool VideoDecoder::decodeAttachedPicture()
{
    const FFmpegLog log(mFileName);
    int result = avcodec_send_packet(mVideoCodec, &mVideo->attached_pic);
    if (result >= 0)
        result = avcodec_send_packet(mVideoCodec, nullptr);
    if (result >= 0)
        result = avcodec_receive_frame(mVideoCodec, mPicture);
    mHavePicture = result >= 0;
    if (mHavePicture) {
        mDecodedStart = 0.0;
        mDecodedDuration = coverDuration;
    }
    // The sound alone plays on: the demuxer never hands out the cover again.
    avcodec_free_context(&mVideoCodec);
    mVideo = nullptr;
    return mHavePicture;
}

AVRational VideoDecoder::audioTimeBase() const
{
    return mAudio ? mAudio->time_base : AVRational{0, 1};
}

void VideoDecoder::dropAudio()
{
    avcodec_free_context(&mAudioCodec);
    mAudio = nullptr;
    mSound = nullptr;
}

VideoDecoder::Step VideoDecoder::decodeTo(double t)
{
    if (mFailed || !mVideo)
        return Step::Failed;
    const FFmpegLog log(mFileName);
    mTarget = t;
    // Far from the newest picture, or behind the picture before it (or with
    // none since the last restart), seeking is quicker than decoding through;
    // right after a rewind the demuxer is already at the start.
    const bool nearStart = mAtStart && t <= 1.0;
    const bool far = mDecodedStart < 0
        ? !nearStart
        : t - mDecodedStart > 1.0 || microseconds(t) < microseconds(mDecodedStart - mDecodedDuration);
    // The time ran far ahead of the pictures decoded: the log says where.
    if (far && mDecodedStart >= 0 && t - mDecodedStart > TimeBreakSeconds)
        qWarning().noquote() << "Video Time Break" << mFileName << t << mDecodedStart;
    if (far)
        ++mSeekCount;
    if (far && !seek(t))
        return !mFailed && rewindToStart() ? Step::Rewound : Step::Failed;
    if (mHavePicture && covers(t))
        return Step::Reached;
    for (;;) {
        // After a seek the decoder starts at the key picture before the
        // position and decodes through to it.
        const Step step = nextPicture(t);
        if (step != Step::Reached || covers(t))
            return step;
    }
}

VideoDecoder::Step VideoDecoder::decodeNext()
{
    if (mFailed || !mVideo)
        return Step::Failed;
    const FFmpegLog log(mFileName);
    return nextPicture(qMax(0.0, mDecodedStart + mDecodedDuration));
}

VideoDecoder::Step VideoDecoder::nextPicture(double defaultTime)
{
    // The end of the file met in the opening, behind the picture it left.
    if (mAheadKind == Ahead::End) {
        mAheadKind = Ahead::None;
        return Step::Rewound;
    }
    // Each turn takes a decoded picture or reads one packet, so the step ends
    // at the latest at the end of the file.
    for (;;) {
        const int received = receivePicture(defaultTime);
        if (received > 0)
            return Step::Reached;
        if (received == AVERROR_EOF) {
            // Every picture is out: the next pass starts at the beginning.
            endAtDamage();
            return rewindToStart() ? Step::Rewound : Step::Failed;
        }
        if (received == AVERROR_INVALIDDATA) {
            // A picture the decoder could not make: the next one comes on.
            noteDamage(pictureEnd());
        } else if (received < 0) {
            fail("avcodec_receive_frame", received);
            return Step::Failed;
        }
        const int read = readPacket(true);
        if (read == AVERROR_EOF) {
            // The decoder hands out the pictures it still holds, then its end.
            drain();
        } else if (read < 0) {
            fail("av_read_frame", read);
            return Step::Failed;
        }
        if (mFailed)
            return Step::Failed;
    }
}

bool VideoDecoder::covers(double t) const
{
    return microseconds(t) < microseconds(mDecodedStart) + microseconds(mDecodedDuration);
}

int VideoDecoder::receivePicture(double defaultTime)
{
    av_frame_unref(mPicture);
    mHavePicture = false;
    qint64 stamp = AV_NOPTS_VALUE;
    if (mHapBlocks) {
        // One packet is one picture, in order.
        if (!mHapPending)
            return mDraining ? AVERROR_EOF : 0;
        mHapPending = false;
        stamp = mHapStamp;
    } else if (mAheadKind == Ahead::Picture) {
        // The picture the opening decoded ahead.
        av_frame_move_ref(mPicture, mAhead);
        mAheadKind = Ahead::None;
        stamp = mPicture->best_effort_timestamp;
    } else {
        const int result = avcodec_receive_frame(mVideoCodec, mPicture);
        if (result == AVERROR(EAGAIN))
            return 0;
        if (result < 0)
            return result;
        stamp = mPicture->best_effort_timestamp;
        readPictureOrientation();
    }
    // A picture timed by the decoding time of a later packet (a stream
    // without presentation times, drained at its end) may repeat the time of
    // the one before it: it follows that one.
    const double previousEnd = mDecodedStart >= 0 ? pictureEnd() : -1.0;
    double start = stamp == AV_NOPTS_VALUE ? defaultTime : streamSeconds(stamp);
    if (previousEnd >= 0 && microseconds(start) <= microseconds(mDecodedStart))
        start = previousEnd;
    mHavePicture = true;
    mAtStart = false;
    mDecodedStart = start;
    mDecodedDuration = mFramePeriod * (1.0 + (mHapBlocks ? 0 : mPicture->repeat_pict) / 2.0);
    return 1;
}

VideoDecoder::Step VideoDecoder::decodeSoundTo(double t, qint64 frameOffset)
{
    if (mFailed || !mAudio || !mSound)
        return Step::Failed;
    const FFmpegLog log(mFileName);
    mTarget = t;
    // Once the position itself starts a new pass, the sound read past the
    // end belongs to it.
    if (mSoundWrapped && t < mSoundPosition)
        mSoundWrapped = false;
    mSoundPosition = t;
    // How far the sound must reach, in the pass the decoder stands in.
    const double reach = mSoundWrapped ? t + 1.0 - mDuration : t + 1.0;
    // Right after the end of the file (or the opening) the decoder stands at
    // the start, where the sound goes on.
    const double last = mSound->lastTime();
    const bool fresh = last < 0 && mAtStart && (mSoundWrapped || t <= 1.0);
    const double lastPosition = mSoundWrapped ? last + mDuration : last;
    if (!fresh && (last < 0 || std::abs(t - lastPosition) > 10.0) && !seekSound(t, frameOffset))
        return !mFailed && rewindToStart() ? Step::Rewound : Step::Failed;
    // Each turn reads one packet, so the step ends at the latest at the end
    // of the file; it also ends where the times start again (a loop).
    const double first = mSound->lastTime();
    while (mSound->lastTime() < reach) {
        const int read = readPacket(false);
        if (read == AVERROR_EOF) {
            drain();
            mSoundWrapped = true;
            return rewindToStart() ? Step::Rewound : Step::Failed;
        }
        if (read < 0) {
            fail("av_read_frame", read);
            return Step::Failed;
        }
        if (mFailed)
            return Step::Failed;
        if (mSound->lastTime() < first)
            break;
    }
    return Step::Reached;
}

bool VideoDecoder::seekSound(double t, qint64 frameOffset)
{
    ++mSeekCount;
    qDebug().noquote() << QString("Seek to TargetPTS = %1 (Duration=%2) (mFrameOffset=%3)")
                              .arg(t)
                              .arg(mDuration.load())
                              .arg(frameOffset);
    const int result = seekFile(mAudio, qint64(std::floor((t + mStartMicroseconds / 1e6) / av_q2d(mAudio->time_base))));
    mAtStart = false;
    mSoundWrapped = false;
    if (result < 0 && result != AVERROR_EOF)
        fail("avformat_seek_file", result);
    return result >= 0;
}

int VideoDecoder::readFrame()
{
    const int read = av_read_frame(mFormat, mPacket);
    // A read cut short by a stop may end in any error: it is the stop.
    if (read < 0 && PoolTasks::stopping())
        return AVERROR_EXIT;
    // Data that can't be read are the end of what the file holds, as for
    // FFmpeg's own players; only a stop asked for stays an error.
    if (read < 0 && read != AVERROR_EOF && read != AVERROR_EXIT && read != AVERROR(ENOMEM)) {
        noteDamage(pictureEnd());
        return AVERROR_EOF;
    }
    return read;
}

int VideoDecoder::readPacket(bool pictures)
{
    const int read = readFrame();
    if (read < 0)
        return read;
    noteReadEnd();
    if (pictures && mVideo && mPacket->stream_index == mVideo->index)
        sendPacket();
    else if (mSound && mAudio && mPacket->stream_index == mAudio->index)
        mSound->decodePacket(mPacket, mTarget);
    av_packet_unref(mPacket);
    return 0;
}

void VideoDecoder::drain()
{
    if (mDraining)
        return;
    mDraining = true;
    if (mVideoCodec && !mHapBlocks)
        avcodec_send_packet(mVideoCodec, nullptr);
    if (mSound)
        mSound->drain(mTarget);
}

void VideoDecoder::sendPacket()
{
    if (mHapBlocks) {
        decodeHapPacket();
        return;
    }
    const int sent = avcodec_send_packet(mVideoCodec, mPacket);
    // A packet the decoder refuses is skipped: the pictures recover at the
    // next key picture.
    if (sent == AVERROR_INVALIDDATA)
        noteDamage(packetTime());
    else if (sent < 0)
        fail("avcodec_send_packet", sent);
}

bool VideoDecoder::hasS3tcHap() const
{
    if (!mVideo || mVideo->codecpar->codec_id != AV_CODEC_ID_HAP)
        return false;
    const uint32_t tag = mVideo->codecpar->codec_tag;
    return tag == MKTAG('H', 'a', 'p', '1') || tag == MKTAG('H', 'a', 'p', '5');
}

void VideoDecoder::setHapBlocks(bool on)
{
    on = on && hasS3tcHap();
    if (on == mHapBlocks)
        return;
    restart();
    mHapBlocks = on;
}

void VideoDecoder::takeHapPicture(HapPicture &picture)
{
    std::swap(picture, mHap);
}

void VideoDecoder::decodeHapPacket()
{
    const size_t inputBytes = size_t(mPacket->size);
    unsigned int format = 0;
    if (hapTextureFormat(mPacket->data, inputBytes, 0, &format) != HapOk)
        return;
    const int width = mVideoCodec->width;
    const int height = mVideoCodec->height;
    // Room for four bytes a pixel is ample for every format.
    const size_t room = size_t(width) * size_t(height) * 4;
    if (mHap.blocks.size() < room)
        mHap.blocks.resize(room);
    size_t used = 0;
    const HapResult result = decodeHapFrame(mPacket->data, inputBytes, 0, hapRunChunksInOrder, nullptr,
                                            mHap.blocks.data(), room, &used, &format);
    const size_t blockBytes = format == HapRgbDxt1 ? 8 : 16;
    const size_t expected = size_t((width + 3) / 4) * size_t((height + 3) / 4) * blockBytes;
    if (result != HapOk || (format != HapRgbDxt1 && format != HapRgbaDxt5) || used != expected) {
        qDebug().noquote()
            << QString("Damaged HAP picture (%1, format 0x%2, %3 bytes)").arg(int(result)).arg(format, 0, 16).arg(used)
            << mFileName;
        noteDamage(packetTime());
        return;
    }
    mHap.bytes = used;
    mHap.format = format;
    mHapStamp = packetStamp(mPacket);
    mHapPending = true;
}

bool VideoDecoder::seek(double t)
{
    // Some formats (MPEG-TS) seek by time alone and may land after the key
    // picture before the position, or between key pictures: decoding starts
    // at the first key picture, and when that lies after the position, the
    // seek goes further back, at last to the start of the file.
    double from = t;
    for (int attempt = 0;; ++attempt) {
        const int result = from > 0.0
            ? seekFile(mVideo, qint64(std::floor((from + mStartMicroseconds / 1e6) / av_q2d(mVideo->time_base))))
            : seekStart();
        mAtStart = false;
        if (result == AVERROR_EOF)
            return false;
        if (result < 0) {
            fail("avformat_seek_file", result);
            return false;
        }
        double keyTime = 0.0;
        const int read = readToKeyPacket(keyTime);
        if (read < 0 && read != AVERROR_EOF) {
            fail("av_read_frame", read);
            return false;
        }
        if (mFailed)
            return false;
        const bool landedBefore = read == 0 && microseconds(keyTime) <= microseconds(t);
        if (landedBefore || from <= 0.0 || attempt == maximumSeekAttempts)
            return read == 0;
        // Past the position, or past the last key picture: further back.
        const double overshoot = read == 0 ? keyTime - from : 0.0;
        from = qMax(0.0, from - 2.0 * overshoot - (attempt + 1));
    }
}

int VideoDecoder::readToKeyPacket(double &keyTime)
{
    for (;;) {
        const int read = readFrame();
        if (read < 0)
            return read;
        const bool key = mPacket->stream_index == mVideo->index && (mPacket->flags & AV_PKT_FLAG_KEY);
        noteReadEnd();
        if (key) {
            const qint64 stamp = packetStamp(mPacket);
            keyTime = stamp == AV_NOPTS_VALUE ? 0.0 : streamSeconds(stamp);
            sendPacket();
        }
        av_packet_unref(mPacket);
        if (key)
            return 0;
    }
}

int VideoDecoder::seekFile(AVStream *stream, qint64 target)
{
    int result = avformat_seek_file(mFormat, stream->index, 0, target, target, 0);
    if (result < 0) {
        const qint64 end = qint64((mDuration + mStartMicroseconds / 1e6) / av_q2d(stream->time_base));
        result = avformat_seek_file(mFormat, stream->index, 0, target, qMax(end, target), AVSEEK_FLAG_ANY);
    }
    forgetDecoded();
    return result;
}

void VideoDecoder::forgetDecoded()
{
    flushDecoders();
    mDecodedStart = -1.0;
    mDecodedDuration = 0.0;
    mReadEnd = -1.0;
    mStreamsReadEnd = -1.0;
}

bool VideoDecoder::readsFromAnyByte() const
{
    const int flags = mFormat->iformat->flags;
    return ((flags & AVFMT_TS_DISCONT) && !(flags & AVFMT_NO_BYTE_SEEK))
        || std::strcmp(mFormat->iformat->name, "nut") == 0;
}

int VideoDecoder::seekStart()
{
    // A stream of packets (MPEG-TS, MPEG-PS) finds a time by the decoding
    // time of whatever packet it meets, which with B-pictures lies before
    // the first picture's time, after the key picture the file starts
    // with: it goes back to its first byte, where it read on from when
    // opened. So does NUT, which finds its packets by their start codes:
    // its search by time fails, logging errors, in a file of one key picture.
    if (readsFromAnyByte()) {
        const int result = avformat_seek_file(mFormat, -1, 0, 0, 0, AVSEEK_FLAG_BYTE);
        forgetDecoded();
        if (result >= 0)
            return result;
    }
    AVStream *stream = mVideo ? mVideo : mAudio;
    return seekFile(stream, stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0);
}

bool VideoDecoder::rewindToStart()
{
    const int result = seekStart();
    if (result < 0 && result != AVERROR_EOF) {
        fail("avformat_seek_file", result);
        return false;
    }
    mAtStart = true;
    return true;
}

double VideoDecoder::packetTime() const
{
    const qint64 stamp = packetStamp(mPacket);
    return stamp == AV_NOPTS_VALUE ? pictureEnd() : streamSeconds(stamp);
}

void VideoDecoder::noteReadEnd()
{
    const qint64 stamp = packetStamp(mPacket);
    if (stamp == AV_NOPTS_VALUE)
        return;
    const qint64 end = stamp + qMax<qint64>(0, mPacket->duration);
    if (mVideo && mPacket->stream_index == mVideo->index) {
        mReadEnd = qMax(mReadEnd, streamSeconds(end));
        mStreamsReadEnd = qMax(mStreamsReadEnd, mReadEnd);
    } else if (mAudio && mPacket->stream_index == mAudio->index) {
        mStreamsReadEnd = qMax(mStreamsReadEnd,
                               (microseconds(end, mAudio->time_base) - mStartMicroseconds) / 1e6);
    }
}

double VideoDecoder::pictureEnd() const
{
    return mDecodedStart >= 0 ? mDecodedStart + mDecodedDuration : 0.0;
}

void VideoDecoder::endAtDamage()
{
    if (mDecodedStart < 0)
        return;
    const double end = pictureEnd();
    // The data ran out where the pictures end: the video packets read end
    // more than a second short of the length the video stream states; or,
    // where the streams state none (Matroska, WebM), the packets of the
    // streams played end more than a second short of the container's length;
    // or there was damage in the last second.
    const bool stated = mVideo->duration != AV_NOPTS_VALUE && mVideo->duration > 0;
    const double damage = mDamagedAt.load();
    const bool cut = stated ? mReadEnd >= 0 && mReadEnd < seconds(mVideo->duration, mVideo->time_base) - ShortEnd
                            : (mStreamsReadEnd >= 0 && mStreamsReadEnd < mDuration - ShortEnd)
            || (damage >= 0 && damage >= end - ShortEnd);
    if (!cut || end >= mDuration - mFramePeriod)
        return;
    noteDamage(end);
    mDuration = end;
}

void VideoDecoder::noteDamage(double seconds)
{
    // What a stopped read left (a packet cut short) is no damage of the file.
    if (PoolTasks::stopping())
        return;
    double none = -1.0;
    mDamagedAt.compare_exchange_strong(none, qMax(0.0, seconds));
}

double VideoDecoder::streamSeconds(qint64 stamp) const
{
    return (microseconds(stamp, mVideo->time_base) - mStartMicroseconds) / 1e6;
}

void VideoDecoder::restart()
{
    flushDecoders();
    av_frame_unref(mPicture);
    mHavePicture = false;
    mDecodedStart = -1.0;
    mDecodedDuration = 0.0;
    mAtStart = false;
}

void VideoDecoder::flushDecoders()
{
    if (mVideoCodec)
        avcodec_flush_buffers(mVideoCodec);
    if (mAudioCodec)
        avcodec_flush_buffers(mAudioCodec);
    if (mSound)
        mSound->reset();
    mDraining = false;
    mHapPending = false;
    if (mAheadKind == Ahead::Picture)
        av_frame_unref(mAhead);
    mAheadKind = Ahead::None;
}

void VideoDecoder::fail(const char *operation, int error)
{
    // Reading was stopped: the opening was called off, or the application ends.
    if (error == AVERROR_EXIT || PoolTasks::stopping()) {
        qDebug().noquote() << QStringLiteral("%1 stopped: %2").arg(QLatin1String(operation), mFileName);
        mFailed = true;
        return;
    }
    qWarning().noquote() << QString("%1: %2").arg(QLatin1String(operation), errorText(error)) << mFileName;
    mFailed = true;
}
