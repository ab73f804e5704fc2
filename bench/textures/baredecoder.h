#ifndef BAREDECODER_H
#define BAREDECODER_H

#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// FFmpeg on its own: reads and decodes the file's pictures one after another,
// from the start again at its end, with as many threads as a texture uses.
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

private:
    AVFormatContext *mFormat = nullptr;
    AVCodecContext *mCodec = nullptr;
    AVPacket *mPacket = av_packet_alloc();
    AVFrame *mFrame = av_frame_alloc();
    int mStream = 0;
};

#endif // BAREDECODER_H
