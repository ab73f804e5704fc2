/*
 * Runs sound decoding on a ReaderThread. setPosition records the latest position under the mutex,
 * counts it and wakes the thread. Each step takes only the newest position and decodes towards it.
 * caughtUp compares the counts to tell whether any position is still unserved.
 */
#include "soundreader.h"

#include "audiodecoder.h"
#include "textures/audiobufferlist.h"
#include "videodecoder.h"

SoundReader::SoundReader(VideoDecoder &decoder, AudioDecoder &audio, AudioBufferList &sound)
    : mDecoder(decoder)
    , mAudio(audio)
    , mSound(sound)
{
}

void SoundReader::setPosition(double t, qint64 frameOffset, bool restart)
{
    if (!mThread.isRunning())
        mThread.start([this] { return step(); });
    {
        QMutexLocker lock(&mMutex);
        mPosition = t;
        mFrameOffset = frameOffset;
        // A restart stays set until a step takes it, so a later position without one does not
        // cancel it.
        mRestart = mRestart || restart;
        ++mHanded;
    }
    mThread.wake();
}

bool SoundReader::step()
{
    double t = 0.0;
    qint64 frameOffset = 0;
    bool restart = false;
    {
        QMutexLocker lock(&mMutex);
        t = mPosition;
        frameOffset = mFrameOffset;
        restart = mRestart;
        mRestart = false;
        // Records which handing this step serves; a position handed during the step leaves
        // caughtUp false.
        mStepped = mHanded;
        mStepping = true;
    }
    if (restart) {
        mAudio.reset();
        mSound.clear();
    }
    // After one failure no further decoding is tried.
    if (!mFailed && mDecoder.decodeSoundTo(t, frameOffset) == VideoDecoder::Step::Failed)
        mFailed = true;
    QMutexLocker lock(&mMutex);
    mStepping = false;
    return false;
}

bool SoundReader::caughtUp() const
{
    QMutexLocker lock(&mMutex);
    return !mStepping && mStepped == mHanded;
}
