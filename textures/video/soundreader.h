#ifndef SOUNDREADER_H
#define SOUNDREADER_H

#include "textures/readerthread.h"

#include <QMutex>

#include <atomic>
#include <memory>

class AudioBufferList;
class AudioDecoder;
class VideoDecoder;

// Decodes the sound of a file whose pictures do not move (a still picture
// with sound, a sound file) a second ahead of its playback position, on a
// thread of its own (ReaderThread): the tick only hands it the position, and
// the audio output mixes what is decoded. While it runs the decoders are its
// own.
class SoundReader
{
public:
    SoundReader(VideoDecoder &decoder, AudioDecoder &audio, AudioBufferList &sound);
    SoundReader(const SoundReader &) = delete;
    SoundReader &operator=(const SoundReader &) = delete;

    // The playback position t in seconds, with the frame offset for the log;
    // with restart the sound starts again there, what was decoded dropped.
    // Starts the thread at the first.
    void setPosition(double t, qint64 frameOffset, bool restart);
    // Whether the thread has decoded towards the latest position handed to it.
    bool caughtUp() const;
    // The decoder failed: no sound comes any more.
    bool failed() const { return mFailed.load(); }
    // As the texture goes (ReaderThread::leave); holder holds this reader.
    void leave(std::shared_ptr<void> holder) { mThread.leave(std::move(holder)); }

private:
    bool step();

    VideoDecoder &mDecoder;
    AudioDecoder &mAudio;
    AudioBufferList &mSound;
    mutable QMutex mMutex;
    // Under the mutex: what the next step decodes towards.
    double mPosition = 0.0;
    qint64 mFrameOffset = 0;
    bool mRestart = false;
    // Positions handed over, and the count when the latest step began.
    quint64 mHanded = 0;
    quint64 mStepped = 0;
    bool mStepping = false;
    std::atomic<bool> mFailed{false};
    ReaderThread mThread;
};

#endif // SOUNDREADER_H
