#ifndef DXTREADER_H
#define DXTREADER_H

#include "dxtheader.h"
#include "textures/readerthread.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QMutex>
#include <QWaitCondition>

#include <array>
#include <atomic>
#include <memory>

// Reads the frames of a DXT video file, a few ahead of the one asked for, on
// a thread of its own, so that playing never reads the file on the GUI
// thread: the tick asks for the frame of its time and takes it once read,
// waiting a bounded time for a read under way.
// The file is opened, and its first frame read, on the opening thread.
class DxtReader
{
public:
    // Frames read ahead, the one asked for included.
    static constexpr int Frames = 3;

    DxtReader() = default;
    DxtReader(const DxtReader &) = delete;
    DxtReader &operator=(const DxtReader &) = delete;

    // Opens the file and checks its header (DxtHeader::read); false with the
    // reason in why.
    bool open(const QString &fileName, int maximumSide, QString &why);
    const DxtHeader &header() const { return mHeader; }
    // Whole frames in the file when it was last looked at.
    qint64 frameCount() const { return mCount.load(); }
    // Reads a frame at once into frame, on the opening thread before the
    // first take().
    bool readNow(qint64 index, QByteArray &frame);
    // Asks for the frame and those after it (starting the thread at the
    // first) and waits until it is read, or its read failed, until the
    // deadline at most. When read: swaps it into frame, asks for the frames
    // after it, and returns true.
    bool take(qint64 index, QByteArray &frame, QDeadlineTimer wait);
    // As the texture goes (ReaderThread::leave); holder holds this reader.
    void leave(std::shared_ptr<void> holder) { mThread.leave(std::move(holder)); }

private:
    struct Frame
    {
        qint64 index = -1;
        bool writing = false;
        QByteArray bytes;
    };

    // Reads one frame of those asked for that no slot holds yet; true when
    // another may follow at once.
    bool step();
    // Whether the frame lies in the file and among those asked for, under
    // the mutex.
    bool asked(qint64 index, qint64 count) const;
    int slotHolding(qint64 index) const;

    QFile mFile;
    DxtHeader mHeader;
    std::atomic<qint64> mCount{0};
    QMutex mMutex;
    // Under the mutex, but for the bytes of a frame being written, which
    // only the thread touches.
    std::array<Frame, Frames> mFrames;
    qint64 mWanted = -1;
    // The frame whose latest read failed; -1 when none.
    qint64 mUnread = -1;
    // Wakes a waiting take: a read ended.
    QWaitCondition mRead;
    ReaderThread mThread;
};

#endif // DXTREADER_H
