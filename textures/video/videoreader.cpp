/*
 * Runs a thread that decodes a video ahead of the playback position into four picture slots, while
 * the caller's tick picks the slot whose span covers its time. Each slot moves through Free,
 * Writing, Ready and Held under one mutex; ready slots queue in decode order, and showReady shows
 * the newest due one and frees the ones it passes over. A jump in setPosition raises a generation
 * count, so the thread drops its work and seeks. stop, leave and askToStop end the thread by
 * setting mStopping and waking it, and first() is called only while stopped.
 */
#include "videoreader.h"

#include "app/pooltasks.h"

#include <QDebug>

VideoReader::VideoReader(VideoDecoder &decoder)
    : mDecoder(decoder)
{
}

VideoReader::~VideoReader()
{
    stop();
}

// Slot 0 becomes both the shown and the image picture and is marked Held, so the next start keeps
// its pixels and the thread never writes it until a newer picture replaces it.
ReadyPicture &VideoReader::first()
{
    mShown = 0;
    mImage = 0;
    mStates[0] = State::Held;
    return mPictures[0];
}

bool VideoReader::start(qint64 position, const QSize &size, bool alpha)
{
    // A second start while running changes neither the position nor the picture sizes.
    if (isRunning())
        return true;
    // Seconds to µs: a 12.5 s file gives 12 500 000.
    mLength = qRound64(mDecoder.duration() * 1e6);
    // HAP pictures come as blocks: only the held pictures keep pixels.
    const PictureOrientation orientation = mDecoder.orientation();
    for (int i = 0; i < Pictures; ++i) {
        ReadyPicture &picture = mPictures[size_t(i)];
        const bool fits = picture.pixels.size() == size && picture.pixels.hasAlpha() == alpha
            && picture.pixels.orientation() == orientation;
        // Only Free slots that don't already fit are reallocated. Held slots keep the pixels being
        // shown, and HAP decoding needs no pixels at all.
        if (mStates[size_t(i)] == State::Free && !mDecoder.hapBlocks() && !fits
            && !picture.pixels.setTarget(size, alpha, orientation))
            return false;
    }
    // A picture the decoder already holds is taken by fill before anything new is decoded.
    mPending = mDecoder.hasPicture();
    mPosition = position;
    // The first picture is the one of the position.
    mDecodedEnd = position;
    // With a span of 1, pick's check mDecodedEnd + mDecodedSpan > position holds at the start
    // position, so the first pick waits for the first picture.
    mDecodedSpan = 1;
    mFailed = false;
    // Without a picture to go on from, the thread first seeks to the position.
    const int generation = mPending ? mGeneration.load() : mGeneration.load() - 1;
    mEnded = false;
    mThread = std::thread([this, generation] {
        run(generation);
        std::shared_ptr<void> holder;
        {
            QMutexLocker lock(&mMutex);
            mEnded = true;
            // The holder is taken under the mutex, so leave() either hands it over before mEnded
            // is set or sees mEnded and stops normally.
            holder = std::move(mHolder);
        }
        // Left by its owner: the last to let go of the decoder and of this
        // reader, after which nothing of them is touched.
        if (holder) {
            holder.reset();
            // Pairs with the PoolTasks::begin in leave(); it is a static call and uses nothing of
            // the reader, which may already be gone.
            PoolTasks::end();
        }
    });
    return true;
}

void VideoReader::stop()
{
    if (isRunning()) {
        {
            QMutexLocker lock(&mMutex);
            // Set under the mutex before waking, so a thread waiting on mRoom sees it; fill also
            // checks it between decode steps.
            mStopping = true;
            mRoom.wakeAll();
        }
        // The join can last until the decoder's current step returns.
        mThread.join();
        mStopping = false;
        // Ready and Writing slots are dropped; the Held ones are the shown and image pictures,
        // which stay valid while stopped.
        for (State &state : mStates) {
            if (state != State::Held)
                state = State::Free;
        }
        mQueued = 0;
        mPending = false;
        mDecoder.restart();
    }
    // The pictures held stay until the next start brings new ones, but no
    // longer stand for any position.
    for (int held : {mShown, mImage}) {
        // With end equal to begin, settled() is false for every position, so a later pick waits
        // for a fresh picture.
        if (held >= 0)
            mPictures[size_t(held)].end = mPictures[size_t(held)].begin;
    }
}

void VideoReader::leave(std::shared_ptr<void> holder)
{
    if (!isRunning())
        return;
    {
        QMutexLocker lock(&mMutex);
        // The thread is still running: it takes the holder and releases it when it ends, and the
        // reader returns without waiting.
        if (!mEnded) {
            mStopping = true;
            mRoom.wakeAll();
            mHolder = std::move(holder);
            // Counted before the detach, so the application's end already waits for this thread.
            PoolTasks::begin();
            mThread.detach();
            return;
        }
    }
    // The thread is done with the reader: nothing is waited for.
    stop();
}

void VideoReader::askToStop()
{
    if (!isRunning())
        return;
    // The thread stays joinable, so a later stop() still joins it.
    QMutexLocker lock(&mMutex);
    mStopping = true;
    mRoom.wakeAll();
}

bool VideoReader::threadAlive() const
{
    QMutexLocker lock(&mMutex);
    return isRunning() && !mEnded;
}

void VideoReader::setPosition(qint64 position, bool jump)
{
    QMutexLocker lock(&mMutex);
    // Stored even without a jump: fill compares each decoded picture's end with it to decide what
    // to drop.
    mPosition = position;
    if (!jump)
        return;
    // fill returns false at its next check, and readAhead then seeks to the new position.
    ++mGeneration;
    // Only queued slots are freed here; the slot being written is freed by readAhead once it sees
    // the new generation.
    for (int i = 0; i < mQueued; ++i)
        mStates[size_t(mQueue[size_t(i)])] = State::Free;
    mQueued = 0;
    mRoom.wakeAll();
}

const ReadyPicture *VideoReader::pick(qint64 position, QDeadlineTimer wait)
{
    QMutexLocker lock(&mMutex);
    const ReadyPicture *picked = showReady(position);
    // True while the thread is at most about one picture behind. With mDecodedEnd 1 000 000 and
    // span 40 000, position 1 030 000 is waited for (1 040 000 > 1 030 000); position 1 100 000 is
    // not.
    const bool decodingIt = mDecodedEnd + mDecodedSpan > position;
    // Waiting ends on the deadline, a queued or covering picture, failure, or a reader that isn't
    // running; a picture shown before the wait is still returned.
    while (decodingIt && !wait.hasExpired() && !settled(position) && !mFailed && isRunning()) {
        mReady.wait(&mMutex, wait);
        if (const ReadyPicture *newer = showReady(position))
            picked = newer;
    }
    return picked;
}

const ReadyPicture *VideoReader::showReady(qint64 position)
{
    int newest = -1;
    // Example: queue [2, 3] with both due frees 2 unseen and shows 3; a queue head after the
    // position stops the walk.
    while (mQueued > 0 && mPictures[size_t(mQueue[0])].begin <= position) {
        if (newest >= 0)
            mStates[size_t(newest)] = State::Free;
        newest = mQueue[0];
        std::copy(mQueue.begin() + 1, mQueue.begin() + mQueued, mQueue.begin());
        --mQueued;
    }
    if (newest < 0)
        return nullptr;
    const int oldShown = mShown;
    const int oldImage = mImage;
    mShown = newest;
    mStates[size_t(newest)] = State::Held;
    // HAP pictures carry no pixels, so the image stays the last picture that had them.
    if (!mPictures[size_t(newest)].hap)
        mImage = newest;
    // An old slot is freed only when it is neither the shown nor the image picture any more.
    for (int old : {oldShown, oldImage}) {
        if (old >= 0 && old != mShown && old != mImage)
            mStates[size_t(old)] = State::Free;
    }
    // Slots may have come free, so a thread waiting for room rechecks.
    mRoom.wakeAll();
    return &mPictures[size_t(newest)];
}

int VideoReader::readyCount() const
{
    QMutexLocker lock(&mMutex);
    return mQueued;
}

bool VideoReader::settled(qint64 position) const
{
    const ReadyPicture *picture = shown();
    // Anything still queued begins after the position, so waiting would not bring an earlier
    // picture.
    return mQueued > 0 || (picture && picture->begin <= position && position < picture->end);
}

int VideoReader::freePicture() const
{
    // The lowest free slot, or -1 when all four are busy; callers hold the mutex.
    for (int i = 0; i < Pictures; ++i) {
        if (mStates[size_t(i)] == State::Free)
            return i;
    }
    return -1;
}

void VideoReader::run(int generation)
{
    // What the opening left for later, now that its first picture is out.
    if (mDecoder.finishOpening()) {
        mLength = qRound64(mDecoder.duration() * 1e6);
        mPending = mPending && mDecoder.hasPicture();
        // True means stopped; a false result or a failed opening falls through to mark the reader
        // failed.
        if (readAhead(generation))
            return;
    }
    QMutexLocker lock(&mMutex);
    mFailed = true;
    // Wakes a pick waiting for a picture that won't come.
    mReady.wakeAll();
}

bool VideoReader::readAhead(int generation)
{
    for (;;) {
        int index = -1;
        qint64 jumpedTo = 0;
        {
            QMutexLocker lock(&mMutex);
            // Waits for a free slot, a stop or a jump.
            while (!mStopping && mGeneration == generation && (index = freePicture()) < 0)
                mRoom.wait(&mMutex);
            if (mStopping)
                return true;
            if (mGeneration != generation) {
                generation = mGeneration;
                jumpedTo = mPosition;
                index = -1;
            } else {
                // Writing keeps freePicture from giving this slot out again while fill works on it
                // outside the mutex.
                mStates[size_t(index)] = State::Writing;
            }
        }
        if (index < 0) {
            if (!seekTo(jumpedTo))
                return false;
            // After the seek the loop waits again for a free slot under the new generation.
            continue;
        }
        const bool filled = fill(mPictures[size_t(index)], generation);
        QMutexLocker lock(&mMutex);
        // A jump during fill drops the picture, since it belongs to the old position.
        if (filled && generation == mGeneration) {
            mStates[size_t(index)] = State::Ready;
            mQueue[size_t(mQueued++)] = index;
            mReady.wakeAll();
        } else {
            mStates[size_t(index)] = State::Free;
        }
        // fill sets mFailed on decoder failure; run() then wakes a waiting pick.
        if (mFailed)
            return false;
    }
}

bool VideoReader::seekTo(qint64 position)
{
    // The start of the pass holding the position: with mLength 10 000 000 and position 25 300 000,
    // the pass starts at 20 000 000 and the decoder goes to 5.3 s. An unknown length treats the
    // position as file time.
    mPassStart = mLength > 0 ? position - position % mLength : 0;
    const VideoDecoder::Step step = mDecoder.decodeTo(double(position - mPassStart) / 1e6);
    if (step == VideoDecoder::Step::Rewound)
        nextPass();
    // Only a Reached step leaves a picture for fill to take; after any other step fill decodes the
    // next one.
    mPending = step == VideoDecoder::Step::Reached && mDecoder.hasPicture();
    return step != VideoDecoder::Step::Failed;
}

bool VideoReader::fill(ReadyPicture &picture, int generation)
{
    // A pass that gives no picture at all ends the reading.
    int emptyPasses = 0;
    for (;;) {
        // Checked each time round, so a stop or jump abandons the decode before anything is taken.
        if (mStopping || mGeneration != generation)
            return false;
        if (!mPending) {
            const VideoDecoder::Step step = mDecoder.decodeNext();
            if (step == VideoDecoder::Step::Rewound) {
                nextPass();
                // Two rewinds with no Reached step between them end the reading; emptyPasses is
                // reset after every picture.
                if (++emptyPasses > 1) {
                    qWarning().noquote() << "No picture in a whole pass of the video" << mDecoder.fileName();
                    mFailed = true;
                    return false;
                }
                continue;
            }
            // Any other step, TimeBreak included, marks the reader failed.
            if (step != VideoDecoder::Step::Reached) {
                mFailed = true;
                return false;
            }
            emptyPasses = 0;
        }
        mPending = false;
        // Example: mPassStart 20 000 000 and a picture at 5.3 s lasting 0.04 s give begin 25 300
        // 000 and end 25 340 000.
        const qint64 begin = timeline(mDecoder.decodedStart());
        const qint64 end = begin + qRound64(mDecoder.decodedDuration() * 1e6);
        // Published before the skip decision, so pick judges how far behind the thread is even
        // while it drops pictures.
        mDecodedEnd = end;
        mDecodedSpan = end - begin;
        // Behind the position: dropped unconverted, to catch up; a reader
        // that can't catch up still makes a picture ready every picture's
        // time, late, so that the video moves as fast as it decodes.
        const auto now = std::chrono::steady_clock::now();
        // Dropped only when already over and less than its own span has passed since the last
        // ready one: with a 40 000 µs span, 10 ms after the last it is skipped, 50 ms after it is
        // kept.
        if (end <= mPosition && now - mLastReady < std::chrono::microseconds(end - begin)) {
            ++mSkipped;
            continue;
        }
        mLastReady = now;
        picture.start = mDecoder.decodedStart();
        picture.begin = begin;
        picture.end = end;
        if (!take(picture)) {
            mFailed = true;
            return false;
        }
        return true;
    }
}

bool VideoReader::take(ReadyPicture &picture)
{
    picture.hap = mDecoder.hapBlocks();
    if (picture.hap) {
        // HAP blocks are taken as they are and can't fail here; converting pixels can.
        mDecoder.takeHapPicture(picture.blocks);
        return true;
    }
    return picture.pixels.convert(mDecoder.picture());
}

void VideoReader::nextPass()
{
    // The pass ended where the file's data did, which may be before its
    // stated length.
    mLength = qRound64(mDecoder.duration() * 1e6);
    // Example: a pass started at 20 000 000 in a 10 000 000 file moves the next pass to 30 000
    // 000.
    mPassStart += mLength;
}

qint64 VideoReader::timeline(double seconds) const
{
    // Seconds in the file to timeline µs: 2.5 s in a pass starting at 10 000 000 gives 12 500 000.
    return mPassStart + qRound64(seconds * 1e6);
}
