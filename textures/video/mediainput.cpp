#include "mediainput.h"

#include "app/files/regularfile.h"
#include "app/pooltasks.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace {

using Opener = int (*)(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **);

// FFmpeg's own opener, which the one below hands the checked file to.
Opener defaultOpener()
{
    static const Opener opener = []() -> Opener {
        AVFormatContext *format = avformat_alloc_context();
        const Opener found = format ? format->io_open : nullptr;
        avformat_free_context(format);
        return found;
    }();
    return opener;
}

// A name like "http://..." or "concat:...", which FFmpeg's list of allowed
// protocols refuses.
bool isOtherProtocol(const QByteArray &url)
{
    const int colon = url.indexOf(':');
    const int slash = url.indexOf('/');
    return colon >= 0 && (slash < 0 || colon < slash);
}

// Opens every file FFmpeg asks for, the media file and any it names, only
// when it is a regular file, checked without waiting just before.
int openRegularOnly(AVFormatContext *format, AVIOContext **pb, const char *url, int flags, AVDictionary **options)
{
    const Opener opener = defaultOpener();
    if (!opener)
        return AVERROR(ENOSYS);
    QByteArray path(url);
    if (path.startsWith("file:"))
        path.remove(0, 5);
    else if (isOtherProtocol(path))
        return opener(format, pb, url, flags, options);
    if (flags & AVIO_FLAG_WRITE)
        return AVERROR(EACCES);
    int error = 0;
    if (!RegularFile::check(QFile::decodeName(path), nullptr, &error))
        return error == 0 ? MediaInput::NotRegularFile : AVERROR(error);
    return opener(format, pb, url, flags, options);
}

int stopRequested(void *)
{
    return PoolTasks::stopping() ? 1 : 0;
}

// A decoder that measures a picture gets no room for it.
int refusePicture(AVCodecContext *, AVFrame *, int)
{
    return AVERROR(ENOMEM);
}

// Packets read at most for the declared size.
constexpr int sizePackets = 16;

} // namespace

const int MediaInput::NotRegularFile = FFERRTAG('N', 'R', 'E', 'G');

int MediaInput::open(AVFormatContext **format, const QString &fileName)
{
    *format = avformat_alloc_context();
    if (!*format)
        return AVERROR(ENOMEM);
    (*format)->io_open = openRegularOnly;
    (*format)->interrupt_callback.callback = stopRequested;
    // Only local files: a media file that names others (a playlist, a
    // concatenation) must not make FFmpeg reach the network or other protocols.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const QByteArray path = QByteArray("file:") + fileName.toUtf8();
    // On failure FFmpeg frees the context and clears the pointer.
    const int opened = avformat_open_input(format, path.constData(), nullptr, &options);
    av_dict_free(&options);
    return opened;
}

QSize MediaInput::declaredSize(const QString &fileName, int streamIndex)
{
    AVFormatContext *format = nullptr;
    if (open(&format, fileName) < 0)
        return QSize();
    const AVStream *stream =
        streamIndex >= 0 && unsigned(streamIndex) < format->nb_streams ? format->streams[streamIndex] : nullptr;
    const AVCodec *codec = stream ? avcodec_find_decoder(stream->codecpar->codec_id) : nullptr;
    AVCodecContext *context = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    QSize size;
    if (context && packet && frame && avcodec_parameters_to_context(context, stream->codecpar) >= 0) {
        context->thread_count = 1;
        // Decoders that can read the header alone do; the others are refused
        // the picture's memory, which they ask for right after the header.
        context->skip_frame = AVDISCARD_ALL;
        context->get_buffer2 = refusePicture;
        // The refusal is the point, not news for the log.
        context->log_level_offset = AV_LOG_TRACE;
        if (avcodec_open2(context, codec, nullptr) >= 0) {
            for (int read = 0; read < sizePackets && context->width <= 0 && av_read_frame(format, packet) >= 0;
                 ++read) {
                if (packet->stream_index == streamIndex && avcodec_send_packet(context, packet) >= 0)
                    avcodec_receive_frame(context, frame);
                av_packet_unref(packet);
            }
            if (context->width > 0 && context->height > 0)
                size = QSize(context->width, context->height);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return size;
}
