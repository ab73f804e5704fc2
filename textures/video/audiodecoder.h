#ifndef AUDIODECODER_H
#define AUDIODECODER_H

#include <QtGlobal>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/rational.h>
}

class AudioBufferList;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

// The sound of a media file: decodes the packets of its audio stream,
// resamples them to 48 kHz planar float and lists the blocks on the video's
// timeline, where the decoded frames' own times place them.
class AudioDecoder
{
public:
    explicit AudioDecoder(AudioBufferList &list);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder &) = delete;
    AudioDecoder &operator=(const AudioDecoder &) = delete;

    // Sets up the resampler for the opened codec, whose stream has the time
    // base and starts at startMicroseconds; length is the media's length in
    // seconds (0 when unknown). False (logged) when the sound can't be
    // resampled.
    bool open(AVCodecContext *codec, AVRational timeBase, qint64 startMicroseconds, double length);
    // Decodes a packet of the audio stream and lists what came out; frames
    // without a time stamp take defaultTime (seconds).
    void decodePacket(const AVPacket *packet, double defaultTime);
    // At the end of the file: lists what the decoder still holds.
    void drain(double defaultTime);
    // After a seek, rewind or restart: the next frame places the blocks anew
    // from its own time.
    void reset();
    // The time in seconds of the newest decoded frame; -1 since a reset.
    double lastTime() const { return mLastTime; }

private:
    void receiveFrames(double defaultTime);
    void addFrame(double defaultTime);
    // Whether the frame still has the parameters the resampler was set up for.
    bool hasOpenParameters(const AVFrame *frame) const;

    AudioBufferList &mList;
    AVCodecContext *mCodec = nullptr;
    SwrContext *mResampler = nullptr;
    AVFrame *mFrame = nullptr;
    AVChannelLayout mOpenLayout{};
    int mOpenRate = 0;
    int mOpenFormat = -1;
    int mChannels = 0;
    AVRational mTimeBase{0, 1};
    qint64 mStartMicroseconds = 0;
    qint64 mLength = 0;
    double mLastTime = -1.0;
    // Where the next block goes on the 48 kHz timeline; -1: from the next
    // frame's time.
    qint64 mWritePosition = -1;
};

#endif // AUDIODECODER_H
