/*
 * Reads the frames of a DXT file through a few slots that a reader thread fills with step() while
 * take() hands them out. take() stores the wanted index under the mutex, wakes the thread and
 * waits on mRead. step() picks the first of the next Frames indices that no slot holds, claims a
 * slot whose frame is not asked for, reads into it outside the mutex, then publishes the slot and
 * wakes waiters. open() must come first; the first take() starts the thread.
 */
#include "dxtreader.h"

#include "app/files/regularfile.h"

bool DxtReader::open(const QString &fileName, int maximumSide, QString &why)
{
    mFile.setFileName(fileName);
    if (!RegularFile::open(mFile, &why, QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    const qint64 size = mFile.size();
    if (!mHeader.read(mFile.read(DxtHeader::byteSize), size, maximumSide, why)) {
        mFile.close();
        return false;
    }
    mCount = mHeader.frameCount(size);
    return true;
}

bool DxtReader::readNow(qint64 index, QByteArray &frame)
{
    frame.resize(int(mHeader.frameBytes()));
    return mFile.seek(mHeader.frameOffset(index)) && mFile.read(frame.data(), frame.size()) == frame.size();
}

bool DxtReader::take(qint64 index, QByteArray &frame, QDeadlineTimer wait)
{
    if (!mThread.isRunning())
        mThread.start([this] { return step(); });
    QMutexLocker lock(&mMutex);
    mWanted = index;
    int slot = slotHolding(index);
    if (slot < 0) {
        // A read that failed before is tried again.
        if (mUnread == index)
            mUnread = -1;
        mThread.wake();
    }
    while (slot < 0 && mUnread != index && !wait.hasExpired()) {
        mRead.wait(&mMutex, wait);
        slot = slotHolding(index);
    }
    if (slot < 0)
        return false;
    // The swap gives the caller the frame and gives the slot the caller's old buffer to reuse;
    // index -1 then frees the slot.
    frame.swap(mFrames[size_t(slot)].bytes);
    mFrames[size_t(slot)].index = -1;
    const qint64 count = mCount.load();
    // Moves the window on, wrapping at the end: with count 10, taking frame 9 asks for 0, 1 and 2
    // next.
    mWanted = count > 0 ? (index + 1) % count : 0;
    mThread.wake();
    return true;
}

int DxtReader::slotHolding(qint64 index) const
{
    for (int slot = 0; slot < Frames; ++slot) {
        if (!mFrames[size_t(slot)].writing && mFrames[size_t(slot)].index == index)
            return slot;
    }
    return -1;
}

bool DxtReader::asked(qint64 index, qint64 count) const
{
    // Distance from mWanted counted around the end of the file; the second modulo keeps it
    // non-negative. With count 10, mWanted 9 and Frames 3, only 9, 0 and 1 are asked for.
    return index >= 0 && index < count && ((index - mWanted) % count + count) % count < Frames;
}

bool DxtReader::step()
{
    qint64 index = -1;
    int slot = -1;
    {
        QMutexLocker lock(&mMutex);
        const qint64 count = mCount.load();
        if (mWanted < 0 || count < 1)
            return false;
        for (int ahead = 0; ahead < Frames && index < 0; ++ahead) {
            const qint64 frame = (mWanted + ahead) % count;
            if (slotHolding(frame) < 0)
                index = frame;
        }
        for (int free = 0; free < Frames && slot < 0 && index >= 0; ++free) {
            if (!asked(mFrames[size_t(free)].index, count))
                slot = free;
        }
        if (slot < 0)
            return false;
        // While writing is set, slotHolding skips the slot, so take() can't swap its bytes during
        // the read outside the mutex.
        mFrames[size_t(slot)].writing = true;
        mFrames[size_t(slot)].index = -1;
    }
    // The file may have grown or shrunk since it was last looked at.
    const qint64 count = mHeader.frameCount(mFile.size());
    QByteArray &bytes = mFrames[size_t(slot)].bytes;
    // An index at or past the count just measured is not read and counts as a failed read.
    const bool read = index < count && readNow(index, bytes);
    QMutexLocker lock(&mMutex);
    mCount = count;
    mFrames[size_t(slot)].writing = false;
    if (read)
        mFrames[size_t(slot)].index = index;
    // A frame that could not be read is asked for again by the next take.
    mUnread = read ? -1 : index;
    mRead.wakeAll();
    return read;
}
