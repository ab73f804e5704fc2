#ifndef VIDEODECODER_H
#define VIDEODECODER_H

#include "pictureorientation.h"

#include <QSize>
#include <QString>

#include <atomic>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

class AudioDecoder;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

// The S3TC blocks of one HAP picture, as OpenGL takes them compressed.
struct HapPicture
{
    std::vector<char> blocks;
    // Bytes of blocks that hold the picture.
    size_t bytes = 0;
    // Its OpenGL format (HapRgbDxt1 or HapRgbaDxt5).
    unsigned int format = 0;
};

// The FFmpeg side of a video texture: opens a media file, keeps its first
// video and first audio stream, and decodes the video forward to the picture
// that belongs to a playback position, seeking when the position is far away.
// Times are in seconds from the start of the media (the container's start
// time taken off). Failures are logged and leave the decoder failed.
// HAP pictures may skip FFmpeg's decoder: their packets then turn straight
// into S3TC blocks, for a compressed upload.
class VideoDecoder
{
public:
    // How a step towards a position ended.
    enum class Step
    {
        Reached, // the newest picture covers the position, or lies after it (a picture came)
        Rewound, // the end of the file came first: the next step starts over
        Failed,
    };

    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder &) = delete;
    VideoDecoder &operator=(const VideoDecoder &) = delete;

    // Opens the file and the decoders of its streams; false (logged) when it
    // has no stream that can be decoded.
    bool open(const QString &fileName);
    const QString &fileName() const { return mFileName; }
    bool failed() const { return mFailed; }
    bool hasVideo() const { return mVideo != nullptr; }
    bool hasAudio() const { return mAudio != nullptr; }
    // The video stream is only a cover picture (as in a music file).
    bool hasAttachedPicture() const;
    // The audio codec, opened, with its stream's time base, for the sound's decoder.
    AVCodecContext *audioCodec() const { return mAudioCodec; }
    AVRational audioTimeBase() const;
    qint64 startMicroseconds() const { return mStartMicroseconds; }
    // Gives up the sound: the file plays without it.
    void dropAudio();
    // The decoder that audio packets go to; without one they are skipped.
    void setSound(AudioDecoder *sound) { mSound = sound; }
    // Length of the media in seconds; 0 when the file does not say. A file
    // whose data end before its stated length, damaged, ends where its
    // pictures do once they were decoded to there. On any thread.
    double duration() const { return mDuration.load(); }
    // The nominal time between pictures in seconds.
    double framePeriod() const { return mFramePeriod; }
    // How the pictures are shown upright, as the file says: by the video
    // stream's display matrix, else by the EXIF orientation of its first
    // picture (known once that was decoded).
    PictureOrientation orientation() const { return mOrientation; }

    // Once the first pictures are decoded, they have told whether the file
    // moves, and the stream how many pictures its decoder keeps: whether
    // playing fits in the memory one file may take (failed and logged when
    // not). A still takes one picture, its conversion and its storage; a
    // film also what its decoder keeps and the pictures converted ahead.
    bool fitsPlaying(bool moving);
    // Once the first pictures are out, on the thread that plays the film:
    // what the opening left, the end of a film whose container timed it by
    // its packets (by its last pictures) and the decoding threads (the
    // video decoder opened again with as many as fit), then back to the
    // start and to the picture the decoder had, with the sound from the start.
    // Once only; false (logged) when it can't.
    bool finishOpening();
    // Decodes the cover picture as the one picture of the file, from 0 for a
    // very long time, then gives up the video stream. False when none came.
    bool decodeAttachedPicture();
    // One step towards the picture at position t.
    Step decodeTo(double t);
    // The next picture in the stream's order; at the end of the file the
    // decoder goes back to the start (Rewound, without a picture).
    Step decodeNext();
    // One step of a file whose pictures do not move: decodes the sound up to
    // a second past position t, seeking when it is far away. Past the end of
    // the file that second lies in the next pass, read on from the start.
    // The frame offset (the global time of position 0) is for the log.
    Step decodeSoundTo(double t, qint64 frameOffset);
    // Forgets the decoded picture and empties the decoders, so that the next
    // step seeks to its position.
    void restart();

    // Whether the pictures are HAP frames of plain S3TC blocks (DXT1 or
    // DXT5, not the YCoCg of HAP Q), which can be uploaded as they are.
    bool hasS3tcHap() const;
    // With on (and hasS3tcHap), pictures come as S3TC blocks instead of
    // through FFmpeg's decoder; a change forgets the decoded picture.
    void setHapBlocks(bool on);
    bool hapBlocks() const { return mHapBlocks; }

    // Whether a picture has been decoded since the last seek or restart; its
    // times below.
    bool hasPicture() const { return mHavePicture; }
    // The newest decoded picture, null before the first or as HAP blocks.
    const AVFrame *picture() const { return mHavePicture && !mHapBlocks ? mPicture : nullptr; }
    // Hands over the newest HAP picture, taking the buffer given in exchange.
    void takeHapPicture(HapPicture &picture);
    double decodedStart() const { return mDecodedStart; }
    double decodedDuration() const { return mDecodedDuration; }
    // Seeks made since the file was opened.
    int seekCount() const { return mSeekCount.load(); }
    // Where, in seconds of the media, the first damage was met: a packet the
    // decoder refused, data that could not be read, or pictures that end
    // short of the stream's stated length (the end of what the file holds);
    // -1 while none was. On any thread.
    double damagedAt() const { return mDamagedAt.load(); }

private:
    bool openStream(int index, AVStream *&stream, AVCodecContext *&context);
    // How long the media play from their start (the start taken off every
    // picture's time) to where the last stream played ends; 0 when the file
    // does not say.
    double statedLength() const;
    // Times the film by its first pictures: its start by the first, which
    // stays the decoder's picture, and the time between pictures by the
    // second, which comes next (or the end of the file, for a still).
    // False (logged) on failure.
    bool timeByPictures();
    // Times the film's end by its last pictures, decoded from a second
    // before the end the container states; false (logged) on failure.
    bool timeEnd();
    // Whether pictures of the size fit, with at least one decoding thread
    // and the pictures the decoder keeps, in the memory one file may take;
    // logged with the reason when not.
    bool fitsBudget(int width, int height, int kept) const;
    // Pictures converted for showing: a still's one, or a film's reader's;
    // each counts twice when shown turned (scaled, then turned upright).
    int conversions() const;
    // Reads the orientation the video stream's display matrix says.
    void readStreamOrientation(const AVStream *stream);
    // Reads the orientation the first picture's EXIF data say, unless settled.
    void readPictureOrientation();
    // What the decoder keeps besides the picture its thread decodes, before
    // its first picture told: a film one reference picture, and for either
    // those held back to put pictures in order.
    int keptAtStart(int heldBack) const;
    // Fails the decoder of a file without a stream it can play, telling the
    // user so in their words.
    void refuseStreams();
    // Sets the video decoder's threads and largest picture so that they fit
    // in that memory; false (logged) when they can't.
    bool boundPictures(AVCodecContext *context);
    // Seeks to the key picture before t and hands it to the decoder; false at
    // the end of the file or on failure.
    bool seek(double t);
    // Reads up to the next key picture of the video and sends it to the
    // decoder, with its time: 0, or av_read_frame's error.
    int readToKeyPacket(double &keyTime);
    // Seeks the stream to the time stamp, flushing the decoders.
    int seekFile(AVStream *stream, qint64 target);
    // Empties the decoders and forgets the newest picture's times, after a seek.
    void forgetDecoded();
    // Whether the format reads on from any byte of the file, finding its
    // packets' start (a stream of packets with breaks in its times, or
    // NUT's start codes).
    bool readsFromAnyByte() const;
    // Seeks to the start of the file, flushing the decoders.
    int seekStart();
    // Seeks the sound alone to the position t.
    bool seekSound(double t, qint64 frameOffset);
    bool rewindToStart();
    // Whether the newest picture lasts past t.
    bool covers(double t) const;
    // Decodes the next picture; pictures without a time take defaultTime.
    Step nextPicture(double defaultTime);
    // Hands the packet to the video decoder; one it refuses is skipped.
    void sendPacket();
    // Turns the packet into the pending HAP picture; a packet that names no
    // texture, or a damaged one, is skipped.
    void decodeHapPacket();
    // The time of the packet read last, in seconds of the media.
    double packetTime() const;
    // Where the newest picture ends; 0 before the first.
    double pictureEnd() const;
    // Keeps where the packet read last ends, if later than before, for its
    // stream when it is the video, and among the streams played.
    void noteReadEnd();
    // Keeps the time of the first damage met.
    void noteDamage(double seconds);
    // At the end of the pictures: when the data ran out short of the stated
    // length (damage noted there), the file ends there.
    void endAtDamage();
    // A time stamp of the video stream in seconds from the start of the media.
    double streamSeconds(qint64 stamp) const;
    // The next decoded picture: 1 one came, 0 the decoder wants a packet,
    // AVERROR_EOF all drained, other negative values are errors.
    int receivePicture(double defaultTime);
    // av_read_frame, with data that can't be read taken as the end of the
    // file (AVERROR_EOF), their damage noted.
    int readFrame();
    // Reads one packet and hands it to the decoder of its stream (pictures
    // only when decoding them): 0 read, AVERROR_EOF at the end of the file,
    // another negative value on errors.
    int readPacket(bool pictures);
    // At the end of the file: the decoders hand out what they still hold.
    void drain();
    void fail(const char *operation, int error);
    void flushDecoders();

    QString mFileName;
    AVFormatContext *mFormat = nullptr;
    AVStream *mVideo = nullptr;
    AVStream *mAudio = nullptr;
    AVCodecContext *mVideoCodec = nullptr;
    AVCodecContext *mAudioCodec = nullptr;
    AudioDecoder *mSound = nullptr;
    // The position being decoded to: the time of frames that have none.
    double mTarget = 0.0;
    AVPacket *mPacket = nullptr;
    AVFrame *mPicture = nullptr;
    bool mHavePicture = false;
    bool mDraining = false;
    // Right after opening or rewinding, the demuxer stands at the start.
    bool mAtStart = true;
    bool mFailed = false;
    std::atomic<double> mDuration{0.0};
    // The pictures the video decoder keeps, as the stream told.
    int mKeptPictures = 0;
    // Whether the file is counted as a film rather than a still.
    bool mMoving = true;
    // What the opening decoded past the picture it left: the next picture
    // (in mAhead), or the end of the file.
    enum class Ahead
    {
        None,
        Picture,
        End,
    };
    AVFrame *mAhead = nullptr;
    Ahead mAheadKind = Ahead::None;
    // The film's end is yet to be timed by its last pictures; what the
    // opening left was done.
    bool mEndUntimed = false;
    bool mOpeningFinished = false;
    PictureOrientation mOrientation;
    // Whether the orientation is settled: the stream said it, or the first
    // picture came.
    bool mOrientationSettled = false;
    // The container's start, taken off every picture's time.
    qint64 mStartMicroseconds = 0;
    double mFramePeriod = 0.04;
    double mDecodedStart = -1.0;
    double mDecodedDuration = 0.0;
    // Where the video packets read since the last seek end; -1 before one.
    double mReadEnd = -1.0;
    // Where the packets of the streams played (video and sound) read since
    // the last seek end; -1 before one.
    double mStreamsReadEnd = -1.0;
    // Read by the GUI thread while another decodes.
    std::atomic<int> mSeekCount{0};
    std::atomic<double> mDamagedAt{-1.0};
    // The sound's decoder went on from the start of the file into the next
    // pass while the position is still in the last one; the position of the
    // last sound step.
    bool mSoundWrapped = false;
    double mSoundPosition = 0.0;
    bool mHapBlocks = false;
    // The newest HAP picture, and whether receivePicture is yet to hand it out.
    HapPicture mHap;
    bool mHapPending = false;
    qint64 mHapStamp = 0;
};

#endif // VIDEODECODER_H
