#ifndef VIDEODECODER_H
#define VIDEODECODER_H

#include <QSize>
#include <QString>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

// The FFmpeg side of a video texture: opens a media file, keeps its first
// video and first audio stream, and decodes the video forward to the picture
// that belongs to a playback position, seeking when the position is far away.
// Times are in seconds from the start of the media (the container's start
// time taken off). Failures are logged and leave the decoder failed.
class VideoDecoder
{
public:
    // How a step towards a position ended.
    enum class Step
    {
        Reached, // the newest picture covers the position, or lies after it
        Rewound, // the end of the file came first: the next step starts over
        TimeBreak, // the pictures fell far behind without a seek: the next step seeks
        Failed,
    };

    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder &) = delete;
    VideoDecoder &operator=(const VideoDecoder &) = delete;

    // Opens the file and the decoders of its streams; false (logged) when it
    // has no stream that can be decoded.
    bool open(const QString &fileName);
    bool failed() const { return mFailed; }
    bool hasVideo() const { return mVideo != nullptr; }
    bool hasAudio() const { return mAudio != nullptr; }
    // The video stream is only a cover picture (as in a music file).
    bool hasAttachedPicture() const;
    // Length of the media in seconds; 0 when the file does not say.
    double duration() const { return mDuration; }
    // The nominal time between pictures in seconds.
    double framePeriod() const { return mFramePeriod; }

    // Decodes the cover picture as the one picture of the file, from 0 for a
    // very long time, then gives up the video stream. False when none came.
    bool decodeAttachedPicture();
    // One step towards the picture at position t.
    Step decodeTo(double t);
    // Forgets the decoded picture and empties the decoders, so that the next
    // step seeks to its position.
    void restart();

    // The newest decoded picture, null before the first; its times below.
    const AVFrame *picture() const { return mHavePicture ? mPicture : nullptr; }
    double decodedStart() const { return mDecodedStart; }
    double decodedDuration() const { return mDecodedDuration; }
    // Seeks made since the file was opened.
    int seekCount() const { return mSeekCount; }

private:
    bool openStream(int index, AVStream *&stream, AVCodecContext *&context);
    // Seeks to the key picture before t and hands it to the decoder; false at
    // the end of the file or on failure.
    bool seek(double t);
    // Reads up to the next key picture of the video and sends it to the
    // decoder, with its time: 0, or av_read_frame's error.
    int readToKeyPacket(double &keyTime);
    int seekFile(qint64 target);
    bool rewindToStart();
    // Whether the newest picture lasts past t.
    bool covers(double t) const;
    void sendPacket();
    // A time stamp of the video stream in seconds from the start of the media.
    double streamSeconds(qint64 stamp) const;
    // The next decoded picture: 1 one came, 0 the decoder wants a packet,
    // AVERROR_EOF all drained, other negative values are errors.
    int receivePicture(double defaultTime);
    // Reads one packet and hands it to the decoder of its stream: 0 read,
    // AVERROR_EOF at the end of the file, another negative value on errors.
    int readPacket();
    void fail(const char *operation, int error);
    void flushDecoders();

    QString mFileName;
    AVFormatContext *mFormat = nullptr;
    AVStream *mVideo = nullptr;
    AVStream *mAudio = nullptr;
    AVCodecContext *mVideoCodec = nullptr;
    AVCodecContext *mAudioCodec = nullptr;
    AVPacket *mPacket = nullptr;
    AVFrame *mPicture = nullptr;
    bool mHavePicture = false;
    bool mDraining = false;
    // Right after opening or rewinding, the demuxer stands at the start.
    bool mAtStart = true;
    bool mFailed = false;
    double mDuration = 0.0;
    // The container's start, taken off every picture's time.
    qint64 mStartMicroseconds = 0;
    double mFramePeriod = 0.04;
    double mDecodedStart = -1.0;
    double mDecodedDuration = 0.0;
    int mSeekCount = 0;
};

#endif // VIDEODECODER_H
