/*
 * Turns an audio stream's decoded frames into float blocks on the AudioBufferList's sample
 * timeline. open must come first: it records the stream's rate, format and layout and builds a
 * resampler from them. decodePacket and drain pass each received frame to addFrame, which places
 * the first block after a reset by its time stamp and each later one right after the previous.
 * Frames whose parameters changed since open are skipped but still update lastTime.
 */
#include "audiodecoder.h"

#include "textures/audiobufferlist.h"

#include <QDebug>

#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

AudioDecoder::AudioDecoder(AudioBufferList &list)
    : mList(list)
{
}

AudioDecoder::~AudioDecoder()
{
    swr_free(&mResampler);
    av_frame_free(&mFrame);
    av_channel_layout_uninit(&mOpenLayout);
}

bool AudioDecoder::open(AVCodecContext *codec, AVRational timeBase, qint64 startMicroseconds, double length)
{
    mCodec = codec;
    mTimeBase = timeBase;
    mStartMicroseconds = startMicroseconds;
    // Length in seconds becomes a count of output samples; 0 stays 0.
    mLength = qint64(length * AudioBufferList::SampleRate);
    mOpenRate = codec->sample_rate;
    mOpenFormat = codec->sample_fmt;
    mChannels = codec->ch_layout.nb_channels;
    if (av_channel_layout_copy(&mOpenLayout, &codec->ch_layout) < 0 || mChannels <= 0 || mOpenRate <= 0)
        return false;
    // A stream that gives only its channel count is read in FFmpeg's usual
    // layout for that count; the channels keep their number and order.
    AVChannelLayout layout{};
    // Input and output use the same layout, so the resampler only changes rate and sample format.
    if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&layout, mChannels);
    else
        av_channel_layout_copy(&layout, &codec->ch_layout);
    const bool ready = swr_alloc_set_opts2(&mResampler, &layout, AV_SAMPLE_FMT_FLTP, AudioBufferList::SampleRate,
                                           &layout, codec->sample_fmt, codec->sample_rate, 0, nullptr)
            >= 0
        && swr_init(mResampler) >= 0;
    av_channel_layout_uninit(&layout);
    mFrame = av_frame_alloc();
    if (!ready || !mFrame) {
        swr_free(&mResampler);
        return false;
    }
    return true;
}

void AudioDecoder::decodePacket(const AVPacket *packet, double defaultTime)
{
    // A packet the decoder refuses is dropped whole.
    if (avcodec_send_packet(mCodec, packet) < 0)
        return;
    receiveFrames(defaultTime);
}

void AudioDecoder::drain(double defaultTime)
{
    // A null packet puts the codec into draining, so the frames it still holds come out.
    decodePacket(nullptr, defaultTime);
}

void AudioDecoder::reset()
{
    mLastTime = -1.0;
    mWritePosition = -1;
    // Samples held back for filtering belong to the old position.
    if (mResampler)
        swr_init(mResampler);
}

void AudioDecoder::receiveFrames(double defaultTime)
{
    while (avcodec_receive_frame(mCodec, mFrame) >= 0) {
        addFrame(defaultTime);
        av_frame_unref(mFrame);
    }
}

bool AudioDecoder::hasOpenParameters(const AVFrame *frame) const
{
    return av_channel_layout_compare(&frame->ch_layout, &mOpenLayout) == 0 && frame->sample_rate == mOpenRate
        && frame->format == mOpenFormat;
}

void AudioDecoder::addFrame(double defaultTime)
{
    const qint64 stamp = mFrame->best_effort_timestamp;
    // Example: stamp 3000 in time base 1/1000 with a start of 1000000 µs gives (3000000 − 1000000)
    // / 1e6 = 2.0 s.
    mLastTime = stamp == AV_NOPTS_VALUE
        ? defaultTime
        : (av_rescale_q(stamp, mTimeBase, AVRational{1, 1000000}) - mStartMicroseconds) / 1e6;
    if (mWritePosition < 0)
        mWritePosition = qint64(std::ceil(mLastTime * AudioBufferList::SampleRate));
    // Sound whose form changed since the file was opened is left out.
    if (!hasOpenParameters(mFrame))
        return;
    // Room covers samples still held by the resampler plus the new ones at the output rate,
    // rounded up: 1024 samples at 44100 Hz with no delay give 1115.
    const int room = int(av_rescale_rnd(swr_get_delay(mResampler, mOpenRate) + mFrame->nb_samples,
                                        AudioBufferList::SampleRate, mOpenRate, AV_ROUND_UP));
    if (room <= 0)
        return;
    AudioBuffer block;
    block.channels = mChannels;
    block.samples.resize(size_t(room) * size_t(mChannels));
    std::vector<uint8_t *> planes(static_cast<size_t>(mChannels));
    for (int c = 0; c < mChannels; ++c)
        planes[size_t(c)] = reinterpret_cast<uint8_t *>(block.samples.data() + size_t(c) * size_t(room));
    const int converted = swr_convert(mResampler, planes.data(), room,
                                      const_cast<const uint8_t **>(mFrame->extended_data), mFrame->nb_samples);
    if (converted <= 0)
        return;
    // The channels lie `room` apart; a block keeps them `count` apart.
    for (int c = 1; c < mChannels; ++c)
        std::memmove(block.samples.data() + size_t(c) * size_t(converted), planes[size_t(c)],
                     size_t(converted) * sizeof(float));
    block.samples.resize(size_t(converted) * size_t(mChannels));
    block.start = mWritePosition;
    block.count = converted;
    mList.add(std::move(block), mLength);
    // Later blocks follow on directly, ignoring their frames' stamps until the next reset.
    mWritePosition += converted;
}
