#include "videoconvert.h"

#include "app/files/filedraft.h"
#include "app/threadpriority.h"
#include "ffmpeglog.h"
#include "ffmpegregistration.h"
#include "frameconverter.h"
#include "mediainput.h"
#include "textures/dxt/dxtcompressor.h"
#include "textures/dxt/dxtheader.h"

#include <QDebug>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// Frame rate fields above this do not fit the file's 16 bits.
const qint64 maximumFrameRate = 0xffff;
// The largest picture side whose padded side still fits 16 bits.
const int maximumSide = 0xfffc;

// Why nothing was written when a stop came first.
const char *const NoneFinished = "the conversion was stopped before its first picture was finished";

void console(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

QString errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// The stream to convert: a video stream that is not a cover picture,
// preferring the one marked default, then the largest picture.
int bestVideoStream(const AVFormatContext *format)
{
    int best = -1;
    qint64 bestScore = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *stream = format->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        const qint64 area = qint64(stream->codecpar->width) * stream->codecpar->height;
        const qint64 score = ((stream->disposition & AV_DISPOSITION_DEFAULT) ? (qint64(1) << 40) : 0) + area;
        if (score > bestScore) {
            best = int(i);
            bestScore = score;
        }
    }
    return best;
}

// Blocks in a band of a picture that a thread compresses at a time: enough
// to outweigh the cost of a task, few enough that a stop comes soon.
const int bandBlocks = 256;

// A picture in flight: decoded here, scaled and shaped on a thread of the
// pool, then compressed there in bands of block rows.
struct PictureSlot
{
    PictureSlot() = default;
    ~PictureSlot()
    {
        waitDone();
        av_frame_free(&picture);
    }
    PictureSlot(const PictureSlot &) = delete;
    PictureSlot &operator=(const PictureSlot &) = delete;

    // The decoded picture in RGBA rows of the padded width: each picture is
    // scaled from its own size and format, which may change within a stream,
    // to the file's picture size.
    bool shape(int paddedWidth, bool alphaFromBrightness)
    {
        const bool scaled = rgb.convert(picture);
        av_frame_unref(picture);
        if (!scaled)
            return false;
        const QSize size = rgb.size();
        for (int y = 0; y < size.height(); ++y) {
            const uchar *in = rgb.data() + qint64(y) * rgb.bytesPerLine();
            uchar *out = rgba.data() + qint64(y) * paddedWidth * 4;
            for (int x = 0; x < size.width(); ++x, in += 3, out += 4) {
                if (alphaFromBrightness) {
                    out[0] = out[1] = out[2] = 255;
                    out[3] = qMax(in[0], qMax(in[1], in[2]));
                } else {
                    out[0] = in[0];
                    out[1] = in[1];
                    out[2] = in[2];
                    out[3] = 255;
                }
            }
        }
        return true;
    }

    // A task of this picture begins, or one ended.
    void begin(int tasks)
    {
        const QMutexLocker lock(&mutex);
        pending += tasks;
    }
    void end()
    {
        const QMutexLocker lock(&mutex);
        if (--pending == 0)
            ended.wakeAll();
    }
    void waitDone()
    {
        QMutexLocker lock(&mutex);
        while (pending > 0)
            ended.wait(&mutex);
    }

    AVFrame *picture = av_frame_alloc();
    // Scaled on one thread, so that the file's bytes repeat on every run.
    FrameConverter rgb{1};
    std::vector<uchar> rgba;
    std::vector<uchar> blocks;
    bool busy = false;
    // Set by its tasks: it could not be scaled, or a band was left out as
    // the conversion stopped.
    std::atomic<bool> failed{false};
    std::atomic<bool> cut{false};
    QMutex mutex;
    QWaitCondition ended;
    int pending = 0;
};

} // namespace

VideoConvert::VideoConvert(const QString &sourceFile, QObject *parent)
    : QObject(parent)
    , mSourceFile(sourceFile)
    , mThreads(qMax(1, QThread::idealThreadCount()))
{
    // What FFmpeg says of the file names it, its decoding threads' too.
    FFmpegLog::nameOwner(this, mSourceFile);
}

VideoConvert::~VideoConvert()
{
    FFmpegLog::forgetOwner(this);
    av_packet_free(&mPacket);
    av_frame_free(&mFrame);
    avcodec_free_context(&mCodec);
    MediaInput::close(&mFormat);
}

void VideoConvert::abortConvert()
{
    Stop none = Stop::None;
    mStop.compare_exchange_strong(none, Stop::Cancel);
}

void VideoConvert::cutConvert()
{
    Stop none = Stop::None;
    mStop.compare_exchange_strong(none, Stop::Quit);
}

void VideoConvert::fail(const QString &message)
{
    qWarning().noquote() << message;
    mError = message;
    mFailed = true;
}

void VideoConvert::open()
{
    mFileSize = QFileInfo(mSourceFile).size();
    registerFFmpeg();
    // Only a regular file, read through the descriptor that was checked,
    // and no other file or protocol a media file names.
    const int opened = MediaInput::open(&mFormat, QFileInfo(mSourceFile).absoluteFilePath());
    if (opened < 0) {
        fail(QStringLiteral("Couldn't open %1: %2").arg(mSourceFile, MediaInput::refusal(opened)));
        return;
    }
    if (avformat_find_stream_info(mFormat, nullptr) < 0) {
        fail(QStringLiteral("Couldn't avformat_find_stream_info %1").arg(mSourceFile));
        return;
    }
    mVideoIndex = bestVideoStream(mFormat);
    if (mVideoIndex < 0) {
        fail(QStringLiteral("No video stream in %1").arg(mSourceFile));
        return;
    }
    const AVCodecParameters *parameters = mFormat->streams[mVideoIndex]->codecpar;
    const AVCodec *decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder) {
        fail(QStringLiteral("Couldn't avcodec_find_decoder %1").arg(mSourceFile));
        return;
    }
    mCodec = avcodec_alloc_context3(decoder);
    if (!mCodec || avcodec_parameters_to_context(mCodec, parameters) < 0) {
        fail(QStringLiteral("Couldn't avcodec_open2 %1").arg(mSourceFile));
        return;
    }
    mCodec->opaque = this;
    // Frame threads on all cores: decoding keeps up with the compression.
    mCodec->thread_count = 0;
    mCodec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(mCodec, decoder, nullptr) < 0) {
        fail(QStringLiteral("Couldn't avcodec_open2 %1").arg(mSourceFile));
        return;
    }
    // The pictures are written upright, as the stream's display matrix says
    // they are shown (a phone's portrait film); without one, as a photo's
    // EXIF says (readPictureOrientation).
    const std::optional<PictureOrientation> told = PictureOrientation::ofStream(mFormat->streams[mVideoIndex]);
    mOrientation = told.value_or(PictureOrientation());
    mOrientationSettled = told.has_value();
    if (!settleSize())
        return;
    mFrame = av_frame_alloc();
    mPacket = av_packet_alloc();
    if (!mFrame || !mPacket)
        fail(QStringLiteral("Not enough memory to convert %1").arg(mSourceFile));
}

bool VideoConvert::settleSize()
{
    mSize = mOrientation.turned(QSize(mCodec->width, mCodec->height));
    if (mSize.width() < 1 || mSize.height() < 1 || mSize.width() > maximumSide || mSize.height() > maximumSide) {
        fail(QStringLiteral("The picture size %1 x %2 of %3 does not fit a DXT video file")
                 .arg(mSize.width())
                 .arg(mSize.height())
                 .arg(mSourceFile));
        return false;
    }
    return true;
}

void VideoConvert::readPictureOrientation()
{
    if (mOrientationSettled)
        return;
    mOrientationSettled = true;
    // The first picture is decoded ahead: a JPEG's EXIF comes with it.
    mHeld = readFrame();
    if (!mHeld)
        return;
    const int exif = PictureOrientation::exifOrientation(mFrame);
    if (exif == 0)
        return;
    mOrientation = PictureOrientation::fromExif(exif);
    if (!mOrientation.isUpright())
        qDebug().noquote() << QStringLiteral("%1: its EXIF orientation %2 has it written %3")
                                  .arg(mSourceFile, QString::number(exif), QLatin1String(mOrientation.describe()));
    settleSize();
}

qint64 VideoConvert::statedFrames(bool *exact) const
{
    AVStream *stream = mFormat->streams[mVideoIndex];
    *exact = stream->nb_frames > 0;
    if (*exact)
        return stream->nb_frames;
    // Else its length at its rate.
    const AVRational rate = av_guess_frame_rate(mFormat, stream, nullptr);
    double seconds = 0.0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        seconds = double(stream->duration) * av_q2d(stream->time_base);
    else if (mFormat->duration != AV_NOPTS_VALUE && mFormat->duration > 0)
        seconds = double(mFormat->duration) / AV_TIME_BASE;
    if (rate.num <= 0 || rate.den <= 0 || !(seconds > 0.0))
        return 0;
    return qint64(std::llround(seconds * av_q2d(rate)));
}

void VideoConvert::logStop(const QString &outFile) const
{
    const QString why = mStop == Stop::Quit ? QStringLiteral("stopped for the quit") : QStringLiteral("cancelled");
    bool exact = false;
    const qint64 stated = statedFrames(&exact);
    QString kept = QStringLiteral("the first %1 pictures").arg(mFrameCount);
    if (exact && stated >= mFrameCount)
        kept = QStringLiteral("the first %1 of its %2 pictures").arg(mFrameCount).arg(stated);
    else if (stated > 0)
        kept = QStringLiteral("the first %1 of about %2 pictures").arg(mFrameCount).arg(stated);
    qInfo().noquote() << QStringLiteral("Conversion of %1 %2: %3 holds %4").arg(mSourceFile, why, outFile, kept);
}

quint16 VideoConvert::frameRateField(double fps)
{
    qint64 field = 0;
    if (fps > 0) {
        // Thousandths, truncated; the small term keeps 29.97 from becoming
        // 29,969 through its binary form.
        field = std::isfinite(fps) ? qint64(std::floor(std::min(fps, 1e6) * 1000 + 1e-6)) : maximumFrameRate + 1;
    } else {
        const AVRational rate = av_guess_frame_rate(mFormat, mFormat->streams[mVideoIndex], nullptr);
        if (rate.num > 0 && rate.den > 0) {
            field = qint64(rate.num) * 1000 / rate.den;
        } else {
            qWarning().noquote() << QStringLiteral("No frame rate in %1; using 25 fps").arg(mSourceFile);
            field = 25000;
        }
    }
    if (field > maximumFrameRate) {
        qWarning().noquote() << QStringLiteral("The frame rate %1 fps of %2 is above what a DXT video file holds; "
                                               "stored as 65.535 fps")
                                    .arg(double(field) / 1000)
                                    .arg(mSourceFile);
        field = maximumFrameRate;
    }
    return quint16(field);
}

bool VideoConvert::convert(const QString &outFile, double fps, int flags)
{
    // At the lowest priority, and so are the decoder's and the compression's
    // threads that it starts: the output keeps its rate beside a conversion.
    bool converted = false;
    ThreadPriority::runLowered([&]() { converted = convertHere(outFile, fps, flags); });
    return converted;
}

bool VideoConvert::convertHere(const QString &outFile, double fps, int flags)
{
    // Said before the source is looked at: a file on a share that stopped
    // answering holds the conversion from here on.
    qInfo().noquote() << QStringLiteral("Converting %1 into %2").arg(mSourceFile, outFile);
    const FFmpegLog log(mSourceFile);
    const QString sourceName = QFileInfo(mSourceFile).fileName();
    const QString sourcePath = QFileInfo(mSourceFile).canonicalFilePath();
    if (!sourcePath.isEmpty() && QFileInfo(outFile).canonicalFilePath() == sourcePath) {
        fail(QStringLiteral("Won't convert %1 into itself").arg(mSourceFile));
        return false;
    }
    // Opened here, on the thread that converts: a file that is slow to
    // open holds only that thread.
    if (!mFormat && !mFailed && !stopped())
        open();
    if (!mFailed && !stopped())
        readPictureOrientation();
    if (stopped() && mFrameCount == 0) {
        fail(QStringLiteral("Nothing converted from %1 (%2); %3 not written")
                 .arg(mSourceFile, QLatin1String(NoneFinished), outFile));
        return false;
    }
    if (mFailed) {
        qWarning().noquote() << QStringLiteral("Nothing converted from %1; %2 not written").arg(mSourceFile, outFile);
        return false;
    }
    // Written through a draft of the program's own name beside the target,
    // which the next start removes should the program end before it does.
    FileDraft file(outFile);
    if (!file.isOpen()) {
        fail(QStringLiteral("Couldn't write %1: %2").arg(outFile, file.errorString()));
        return false;
    }

    const DxtHeader header = DxtHeader::forPicture(mSize, frameRateField(fps), quint16(flags));
    console(QStringLiteral("%1 - size: %2x%3 - frame: %4x%5 - fps: %6\n")
                .arg(sourceName)
                .arg(mSize.width())
                .arg(mSize.height())
                .arg(header.paddedSize().width())
                .arg(header.paddedSize().height())
                .arg(QString::number(header.frameRate() / 1000.0, 'g', QLocale::FloatingPointShortest)));
    const QByteArray headerBytes = header.toBytes();
    if (!file.write(headerBytes)) {
        fail(QStringLiteral("Couldn't write %1: %2").arg(outFile, file.errorString()));
        return false;
    }
    console(QStringLiteral("Using %1 threads\n").arg(mThreads));
    PoolTasks::Finishing finishing;
    const bool written = writeFrames(file, flags, sourceName, finishing);
    if (!written) {
        fail(QStringLiteral("Couldn't write %1: %2").arg(outFile, file.errorString()));
        return false;
    }
    if (mFrameCount == 0) {
        QString reason = mError;
        if (reason.isEmpty())
            reason = stopped() ? QString(QLatin1String(NoneFinished)) : QStringLiteral("it holds no picture");
        fail(QStringLiteral("Nothing converted from %1 (%2); %3 not written").arg(mSourceFile, reason, outFile));
        return false;
    }
    if (!file.commit()) {
        fail(QStringLiteral("Couldn't write %1: %2").arg(outFile, file.errorString()));
        return false;
    }
    if (stopped())
        logStop(outFile);
    return true;
}

bool VideoConvert::writeFrames(FileDraft &file, int flags, const QString &sourceName, PoolTasks::Finishing &finishing)
{
    const int paddedWidth = (mSize.width() + 3) / 4 * 4;
    const int paddedHeight = (mSize.height() + 3) / 4 * 4;
    // A few pictures in flight: while the pool scales and shapes them, a
    // thread each, and compresses them in bands on all cores, the oldest
    // picture's bands first, this thread decodes the next ones and writes
    // the finished ones in their order. So the pictures come out at an even
    // pace, and a stop keeps every picture finished before it. Each block is
    // compressed alone, so the file's bytes do not depend on the thread count.
    const qint64 pictureBytes = qint64(paddedWidth) * paddedHeight * 4;
    // At most 512 MiB of pictures in flight, for the largest pictures.
    std::vector<PictureSlot> pictures(size_t(qBound<qint64>(1, (qint64(512) << 20) / pictureBytes, mThreads)));
    try {
        for (PictureSlot &slot : pictures) {
            // Zeroed once: the padding beyond the picture stays transparent black.
            slot.rgba.resize(size_t(pictureBytes));
            slot.blocks.resize(size_t(DxtCompressor::frameBytes(paddedWidth, paddedHeight, flags)));
            if (!slot.picture || !slot.rgb.setTarget(mSize, false, mOrientation))
                throw std::bad_alloc();
        }
    } catch (const std::bad_alloc &) {
        fail(QStringLiteral("Not enough memory to convert %1").arg(mSourceFile));
        return true;
    }
    QThreadPool pool;
    pool.setMaxThreadCount(mThreads);
    // On one thread a compressor keeps no state of its own: the bands share it.
    const DxtCompressor compressor(flags, 1);
    const int blockRows = paddedHeight / 4;
    const int bandRows = qBound(1, bandBlocks / (paddedWidth / 4), blockRows);
    // With an alpha channel (DXT3, DXT5) the picture becomes white with its
    // brightness as alpha.
    const bool alphaFromBrightness = (DxtCompressor::kind(flags) != DxtCompressor::Kind::Dxt1);
    const std::atomic<Stop> &cut = mStop;
    // Queued behind the bands of the pictures before it, as its shaping
    // ends: a stop ends a band at its next block.
    const auto compressBands = [&pool, &compressor, &cut, paddedWidth, blockRows, bandRows](PictureSlot *slot) {
        const int bands = (blockRows + bandRows - 1) / bandRows;
        slot->begin(bands);
        for (int band = 0; band < bands; ++band) {
            pool.start([&compressor, &cut, slot, paddedWidth, blockRows, bandRows, band]() {
                const int first = band * bandRows;
                const auto stopped = [&cut]() { return cut.load(std::memory_order_relaxed) != Stop::None; };
                if (!compressor.compressRows(slot->rgba.data(), paddedWidth, first, qMin(bandRows, blockRows - first),
                                             slot->blocks.data(), stopped))
                    slot->cut = true;
                slot->end();
            });
        }
    };
    bool written = true;
    bool converted = true;
    bool cutShort = false;
    // The oldest picture in flight goes to the file, unless it or a picture
    // before it could not be converted, or was cut by a stop.
    const auto writeSlot = [&](PictureSlot &slot) {
        slot.busy = false;
        slot.waitDone();
        converted = converted && !slot.failed;
        cutShort = cutShort || slot.cut;
        if (!converted || cutShort)
            return;
        const qint64 size = qint64(slot.blocks.size());
        written = written && file.write(reinterpret_cast<const char *>(slot.blocks.data()), size);
        if (!written)
            return;
        // A whole line each: the log's lines between them stay lines of their own.
        console(QStringLiteral("%1 - frame: %2\n").arg(sourceName).arg(++mFrameCount));
    };
    // The picture decoded ahead comes first.
    const auto nextPicture = [this]() {
        if (!mHeld)
            return readFrame();
        mHeld = false;
        return true;
    };
    size_t next = 0;
    while (written && converted && !cutShort && !stopped() && nextPicture()) {
        PictureSlot &slot = pictures[next];
        next = (next + 1) % pictures.size();
        if (slot.busy)
            writeSlot(slot);
        av_frame_unref(slot.picture);
        av_frame_move_ref(slot.picture, mFrame);
        PictureSlot *working = &slot;
        working->failed = false;
        working->cut = false;
        working->begin(1);
        pool.start([working, compressBands, &cut, paddedWidth, alphaFromBrightness]() {
            if (cut != Stop::None)
                working->cut = true;
            else if (working->shape(paddedWidth, alphaFromBrightness))
                compressBands(working);
            else
                working->failed = true;
            working->end();
        });
        slot.busy = true;
    }
    // Stopped, or at the end: what is in flight is written and the file
    // committed, which a quit gives a bound of its own.
    finishing.begin();
    for (size_t i = 0; i < pictures.size(); ++i) {
        PictureSlot &slot = pictures[(next + i) % pictures.size()];
        if (slot.busy)
            writeSlot(slot);
    }
    if (!converted)
        fail(QStringLiteral("Couldn't convert the pictures of %1 to RGB").arg(mSourceFile));
    return written;
}

bool VideoConvert::readFrame()
{
    for (;;) {
        int result = avcodec_receive_frame(mCodec, mFrame);
        if (result == 0) {
            return true;
        }
        if (result == AVERROR_EOF)
            return false;
        if (result != AVERROR(EAGAIN)) {
            fail(QStringLiteral("Couldn't decode %1: avcodec_receive_frame = %2 (%3)")
                     .arg(mSourceFile)
                     .arg(result)
                     .arg(errorText(result)));
            return false;
        }
        if (stopped() || mFailed)
            return false;
        result = av_read_frame(mFormat, mPacket);
        if (result < 0) {
            // The end of the input, or a read error: what the decoder still
            // holds comes out before the end.
            if (mDraining)
                return false;
            mDraining = true;
            avcodec_send_packet(mCodec, nullptr);
            continue;
        }
        if (mPacket->pos >= 0) {
            mLastPos = mPacket->pos;
            emit updatePosition(mFileSize, mPacket->pos);
        }
        if (mPacket->stream_index == mVideoIndex) {
            result = avcodec_send_packet(mCodec, mPacket);
            if (result < 0) {
                av_packet_unref(mPacket);
                fail(QStringLiteral("Couldn't decode %1: avcodec_send_packet = %2 (%3)")
                         .arg(mSourceFile)
                         .arg(result)
                         .arg(errorText(result)));
                return false;
            }
        }
        av_packet_unref(mPacket);
    }
}

// The converter's entry point in the video module, for the texture library's Convert.
extern "C" Q_DECL_EXPORT QObject *quenwickOpenVideoConverter(const QString &fileName)
{
    return new VideoConvert(fileName);
}
