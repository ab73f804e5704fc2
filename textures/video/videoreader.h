#ifndef VIDEOREADER_H
#define VIDEOREADER_H

#include "frameconverter.h"
#include "videodecoder.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// A decoded picture ready to be shown: its pixels, or its HAP blocks, and
// when it is shown on the playback timeline, where the passes of a looping
// file follow one another.
struct ReadyPicture
{
    // Four bytes a pixel, which OpenGL takes as they are.
    FrameConverter pixels{1, true};
    HapPicture blocks;
    // Whether the picture is in blocks rather than pixels.
    bool hap = false;
    // Its time in the file, in seconds.
    double start = 0.0;
    // Its span on the playback timeline, in µs.
    qint64 begin = 0;
    qint64 end = 0;
};

// Decodes a video ahead of its playback position on a thread of its own, so
// that the tick only picks the picture of its time. A few pictures wait
// ready; the one shown, and the one whose pixels stand for the texture's CPU
// image, are never written while the texture holds them. A reader that
// falls behind the position drops pictures, unconverted, to catch up (while
// it can't, it still makes one ready every picture's time); it seeks only
// when the position jumps. While the reader runs the decoder is
// its own; while it is stopped the texture may use the decoder and the
// pictures it holds.
class VideoReader
{
public:
    static constexpr int Pictures = 4;

    explicit VideoReader(VideoDecoder &decoder);
    ~VideoReader();
    VideoReader(const VideoReader &) = delete;
    VideoReader &operator=(const VideoReader &) = delete;

    // While stopped: the picture shown first (after opening), held from now on.
    ReadyPicture &first();
    // Starts decoding ahead of the position, in pictures of the size turned
    // upright as the decoder says; from the decoder's newest picture, or,
    // without one, from the position. False (logged) when the pictures can't
    // be allocated.
    bool start(qint64 position, const QSize &size, bool alpha);
    // Ends the thread; the pictures waiting are dropped and the next start
    // goes on from the position, with pictures that replace those held.
    void stop();
    // Asks the thread to end without waiting for it, as its owner goes: a
    // thread held in a read the system holds (a hung network mount) ends
    // when the read does, or with the process. Until it ends, the thread
    // keeps the holder, which holds the decoder and this reader, and counts
    // among the work the application's end waits for a bounded time
    // (PoolTasks). The holder must not be used any more.
    void leave(std::shared_ptr<void> holder);
    // Asks the thread to end without waiting for it: once threadAlive() is
    // false, stop() waits for nothing.
    void askToStop();
    // Whether the thread was started and has not ended yet.
    bool threadAlive() const;
    bool isRunning() const { return mThread.joinable(); }
    // The decoder failed: no picture comes any more.
    bool failed() const { return mFailed.load(); }

    // The playback position in µs on the timeline; with jump, it jumped
    // there, and what was ready is dropped.
    void setPosition(qint64 position, bool jump);
    // Shows the newest ready picture at or before the position, if any. When
    // the picture the thread decodes now is the one of the position, first
    // waits for it, until the deadline at most; a reader further behind is
    // not waited for. Returns the picture now shown, when it changed.
    const ReadyPicture *pick(qint64 position, QDeadlineTimer wait);

    const ReadyPicture *shown() const { return mShown < 0 ? nullptr : &mPictures[size_t(mShown)]; }
    // The newest shown picture that has pixels.
    const ReadyPicture *image() const { return mImage < 0 ? nullptr : &mPictures[size_t(mImage)]; }
    ReadyPicture *image() { return mImage < 0 ? nullptr : &mPictures[size_t(mImage)]; }
    // Pictures waiting to be shown.
    int readyCount() const;
    // Pictures decoded and dropped because the position had passed them.
    int skipCount() const { return mSkipped.load(); }

private:
    enum class State
    {
        Free,
        Writing,
        Ready,
        Held,
    };

    // The thread: from the jump count it starts with, lower than the
    // current one when it must first seek to the position.
    void run(int generation);
    // Decodes ahead until stopped (true) or failed (false).
    bool readAhead(int generation);
    // Decodes to the position after a jump (or a start without a picture).
    bool seekTo(qint64 position);
    // Decodes until a picture the position has not passed comes, and puts it
    // into the picture. False when the decoder failed or a jump came first.
    bool fill(ReadyPicture &picture, int generation);
    // Puts the decoder's newest picture into the picture.
    bool take(ReadyPicture &picture);
    int freePicture() const;
    // Takes the ready pictures up to the position off the queue; the newest
    // of them is shown.
    const ReadyPicture *showReady(qint64 position);
    // Whether the picture of the position, or one after it, is shown or ready.
    bool settled(qint64 position) const;
    qint64 timeline(double seconds) const;
    // The decoder went back to the start of the file.
    void nextPass();

    VideoDecoder &mDecoder;
    // The file's length in µs, from the start on.
    qint64 mLength = 0;
    std::array<ReadyPicture, Pictures> mPictures;
    std::array<State, Pictures> mStates{};
    // Indexes of the ready pictures, oldest first.
    std::array<int, Pictures> mQueue{};
    int mQueued = 0;
    int mShown = -1;
    int mImage = -1;
    // Where on the timeline the pass of the file being decoded starts, in µs.
    qint64 mPassStart = 0;
    // A picture the decoder holds that is not yet taken.
    bool mPending = false;
    // When the thread last made a picture ready.
    std::chrono::steady_clock::time_point mLastReady;

    mutable QMutex mMutex;
    // Wakes the thread: room for a picture, a jump, or the end.
    QWaitCondition mRoom;
    // Wakes a waiting pick: a picture is ready, or the reader failed.
    QWaitCondition mReady;
    std::atomic<qint64> mPosition{0};
    // Counts the jumps; a picture decoded before the latest is dropped.
    std::atomic<int> mGeneration{0};
    std::atomic<bool> mStopping{false};
    std::atomic<bool> mFailed{false};
    // Under the mutex: the thread is done with the reader; what leave()
    // handed it to keep until then.
    bool mEnded = false;
    std::shared_ptr<void> mHolder;
    std::atomic<int> mSkipped{0};
    // Where on the timeline the thread's latest decoded picture ends, and its
    // span, in µs.
    std::atomic<qint64> mDecodedEnd{0};
    std::atomic<qint64> mDecodedSpan{0};
    std::thread mThread;
};

#endif // VIDEOREADER_H
