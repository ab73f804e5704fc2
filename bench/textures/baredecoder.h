#ifndef BAREDECODER_H
#define BAREDECODER_H

#include <QString>

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

// FFmpeg on its own: reads and decodes the file's pictures one after another,
// from the start again at its end, with as many threads as a texture uses;
// on demand turns them into RGBA rows as a texture does.
class BareDecoder
{
public:
    explicit BareDecoder(const QString &path)
    {
        avformat_open_input(&mFormat, path.toUtf8().constData(), nullptr, nullptr);
        avformat_find_stream_info(mFormat, nullptr);
        mStream = av_find_best_stream(mFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodecParameters *parameters = mFormat->streams[mStream]->codecpar;
        const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
        mCodec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(mCodec, parameters);
        mCodec->thread_count = 0;
        avcodec_open2(mCodec, codec, nullptr);
    }
    ~BareDecoder()
    {
        sws_freeContext(mScaler);
        av_packet_free(&mPacket);
        av_frame_free(&mFrame);
        avcodec_free_context(&mCodec);
        avformat_close_input(&mFormat);
    }

    // The next picture, kept until the next call.
    const AVFrame *nextPicture()
    {
        av_frame_unref(mFrame);
        while (avcodec_receive_frame(mCodec, mFrame) < 0) {
            if (av_read_frame(mFormat, mPacket) < 0) {
                avformat_seek_file(mFormat, mStream, 0, 0, 0, 0);
                avcodec_flush_buffers(mCodec);
                continue;
            }
            if (mPacket->stream_index == mStream)
                avcodec_send_packet(mCodec, mPacket);
            av_packet_unref(mPacket);
        }
        return mFrame;
    }

    // The next picture in RGBA rows of its own size, by a bicubic scaler on
    // one thread, as a video texture's pictures are; kept until the next call.
    const uint8_t *nextRgbaPicture()
    {
        const AVFrame *picture = nextPicture();
        mScaler = sws_getCachedContext(mScaler, picture->width, picture->height, AVPixelFormat(picture->format),
                                       picture->width, picture->height, AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr,
                                       nullptr);
        mRgba.resize(size_t(picture->width) * size_t(picture->height) * 4);
        uint8_t *const rows[1] = {mRgba.data()};
        const int bytesPerLine[1] = {picture->width * 4};
        sws_scale(mScaler, picture->data, picture->linesize, 0, picture->height, rows, bytesPerLine);
        return mRgba.data();
    }

private:
    AVFormatContext *mFormat = nullptr;
    AVCodecContext *mCodec = nullptr;
    AVPacket *mPacket = av_packet_alloc();
    AVFrame *mFrame = av_frame_alloc();
    int mStream = 0;
    SwsContext *mScaler = nullptr;
    std::vector<uint8_t> mRgba;
};

#endif // BAREDECODER_H
