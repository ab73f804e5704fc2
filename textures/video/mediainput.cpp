#include "mediainput.h"

#include "app/files/regularfile.h"
#include "app/pooltasks.h"

#include <QFile>

#include <cerrno>
#include <cstdint>

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

namespace {

using Opener = int (*)(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **);

// FFmpeg's own opener, which the one below hands names of other protocols to.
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

// The bytes FFmpeg reads at a time, as its own file reader does.
constexpr int ReadBufferBytes = 32768;

// A reader's descriptor, which it carries as its opaque pointer.
int descriptorOf(void *opaque)
{
    return int(reinterpret_cast<intptr_t>(opaque));
}

int readDescriptor(void *opaque, uint8_t *buffer, int size)
{
    // FFmpeg asks its interrupt callback only in its own file reader: this
    // one stops by itself once the application ends or the task is called off.
    if (PoolTasks::stopping())
        return AVERROR_EXIT;
    for (;;) {
        const ssize_t read = ::read(descriptorOf(opaque), buffer, size_t(size));
        if (read > 0)
            return int(read);
        if (read == 0)
            return AVERROR_EOF;
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

int64_t seekDescriptor(void *opaque, int64_t offset, int whence)
{
    const int descriptor = descriptorOf(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat status;
        return ::fstat(descriptor, &status) == 0 ? int64_t(status.st_size) : AVERROR(errno);
    }
    const off_t position = ::lseek(descriptor, off_t(offset), whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : int64_t(position);
}

// FFmpeg's reader of the descriptor, seeking as FFmpeg's own file reader
// does; it owns the descriptor. Null, the descriptor closed, without memory.
AVIOContext *readerOf(int descriptor)
{
    auto *buffer = static_cast<unsigned char *>(av_malloc(ReadBufferBytes));
    AVIOContext *reader = buffer
        ? avio_alloc_context(buffer, ReadBufferBytes, 0, reinterpret_cast<void *>(intptr_t(descriptor)), readDescriptor,
                             nullptr, seekDescriptor)
        : nullptr;
    if (!reader) {
        av_free(buffer);
        ::close(descriptor);
    }
    return reader;
}

void closeReader(AVIOContext *reader)
{
    if (!reader)
        return;
    ::close(descriptorOf(reader->opaque));
    // FFmpeg may have put a buffer of its own in place of the first.
    av_freep(&reader->buffer);
    avio_context_free(&reader);
}

// The regular file's descriptor in *descriptor, or FFmpeg's error code.
int openChecked(const QString &fileName, int *descriptor)
{
    int error = 0;
    *descriptor = RegularFile::openDescriptor(fileName, nullptr, &error);
    if (*descriptor >= 0)
        return 0;
    return error == 0 ? MediaInput::NotRegularFile : AVERROR(error);
}

// Opens every file FFmpeg asks for, the media file and any it names, only
// when it is a regular file, and reads the descriptor that was checked.
int openRegularOnly(AVFormatContext *format, AVIOContext **pb, const char *url, int flags, AVDictionary **options)
{
    QByteArray path(url);
    if (path.startsWith("file:")) {
        path.remove(0, 5);
    } else if (isOtherProtocol(path)) {
        const Opener opener = defaultOpener();
        return opener ? opener(format, pb, url, flags, options) : AVERROR(ENOSYS);
    }
    if (flags & AVIO_FLAG_WRITE)
        return AVERROR(EACCES);
    int descriptor = -1;
    const int opened = openChecked(QFile::decodeName(path), &descriptor);
    if (opened < 0)
        return opened;
    *pb = readerOf(descriptor);
    return *pb ? 0 : AVERROR(ENOMEM);
}

// Closes what the opener above opened; FFmpeg's readers as FFmpeg does.
int closeRegularOnly(AVFormatContext *, AVIOContext *pb)
{
    if (pb && pb->read_packet == readDescriptor) {
        closeReader(pb);
        return 0;
    }
    return avio_close(pb);
}

// Whether FFmpeg reads the file by its name alone (a still image, which
// its image reader opens when it reads the picture), as avformat_open_input
// decides before it would open the file.
bool readByName(const QByteArray &url)
{
    AVProbeData named = {};
    named.filename = url.constData();
    int score = AVPROBE_SCORE_RETRY;
    return av_probe_input_format2(&named, 0, &score) != nullptr;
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
    // The file is refused here, in the user's words, when it is no regular
    // file; FFmpeg then reads the descriptor that was checked.
    int descriptor = -1;
    int opened = openChecked(fileName, &descriptor);
    if (opened < 0)
        return opened;
    const QByteArray url = QByteArray("file:") + fileName.toUtf8();
    // A file read by name is opened again through the opener, as checked.
    AVIOContext *reader = nullptr;
    if (readByName(url)) {
        ::close(descriptor);
    } else {
        reader = readerOf(descriptor);
        if (!reader)
            return AVERROR(ENOMEM);
    }
    *format = avformat_alloc_context();
    if (!*format) {
        closeReader(reader);
        return AVERROR(ENOMEM);
    }
    (*format)->pb = reader;
    (*format)->io_open = openRegularOnly;
    (*format)->io_close2 = closeRegularOnly;
    (*format)->interrupt_callback.callback = stopRequested;
    // Only local files: a media file that names others (a playlist, a
    // concatenation) must not make FFmpeg reach the network or other protocols.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // On failure FFmpeg frees the context and clears the pointer; the
    // reader stays this one's to close.
    opened = avformat_open_input(format, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        closeReader(reader);
    return opened;
}

void MediaInput::close(AVFormatContext **format)
{
    // A reader given to FFmpeg is left to the one who gave it.
    AVIOContext *reader = *format && ((*format)->flags & AVFMT_FLAG_CUSTOM_IO) ? (*format)->pb : nullptr;
    avformat_close_input(format);
    closeReader(reader);
}

QString MediaInput::refusal(int error)
{
    // Refused opening: told as any file is.
    if (error == NotRegularFile)
        return RegularFile::refusal(0);
    for (const int system : {ENOENT, ENOTDIR, EACCES, EPERM}) {
        if (error == AVERROR(system))
            return RegularFile::refusal(system);
    }
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    QString detail = error == AVERROR_INVALIDDATA ? QStringLiteral("invalid data") : QString::fromLatin1(text);
    if (!detail.isEmpty())
        detail[0] = detail.at(0).toLower();
    return QStringLiteral("not a video or picture this program can read (%1)").arg(detail);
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
    close(&format);
    return size;
}
