#ifndef PIPEFILE_H
#define PIPEFILE_H

#include <QFile>
#include <QString>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A FIFO at the path, which nobody writes to: a reader that opens it
// without care waits for ever.
inline bool makePipe(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Opens the pipe for writing and closes it at once, which lets a reader that
// waits in its opening go on; true when one was waiting (nobody should).
inline bool releasePipeReaders(const QString &path)
{
    const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
    if (writer < 0)
        return false;
    ::close(writer);
    return true;
}

// A terminal of this process's own that nobody types into: a character
// device whose reads wait for a key, which no other program opens, so that
// a watch of its openings sees this process's alone. Its other end stays
// open as long as the process. Empty when the system gave none.
inline QString ownTerminal()
{
    static const QString name = []() {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        const char *terminal =
            master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::ptsname(master) : nullptr;
        if (!terminal && master >= 0)
            ::close(master);
        return terminal ? QFile::decodeName(terminal) : QString();
    }();
    return name;
}

// What a user may name where a plain file belongs, made at path: "pipe" (a
// FIFO), "link to a pipe" (a symbolic link to a FIFO beside it), "device"
// (the process's own terminal itself: path is not used), "link to a device"
// (to that terminal), "folder", or "link to a plain file" (to plainFile,
// ordinary input). The name to give the code under test; empty when it
// could not be made.
inline QString makeInPlaceOfFile(const QString &kind, const QString &path, const QString &plainFile = QString())
{
    if (kind == QLatin1String("pipe"))
        return makePipe(path) ? path : QString();
    if (kind == QLatin1String("link to a pipe"))
        return makePipe(path + QLatin1String(".fifo")) && QFile::link(path + QLatin1String(".fifo"), path) ? path
                                                                                                           : QString();
    if (kind == QLatin1String("device"))
        return ownTerminal();
    if (kind == QLatin1String("link to a device"))
        return !ownTerminal().isEmpty() && QFile::link(ownTerminal(), path) ? path : QString();
    if (kind == QLatin1String("folder"))
        return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 ? path : QString();
    if (kind == QLatin1String("link to a plain file"))
        return QFile::link(plainFile, path) ? path : QString();
    return QString();
}

// A table's columns "kind", each kind makeInPlaceOfFile makes, and "plain":
// whether it is ordinary input.
inline void addInPlaceOfFileRows()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("plain");
    for (const char *kind : {"pipe", "link to a pipe", "device", "link to a device", "folder", "link to a plain file"})
        QTest::newRow(kind) << QString::fromLatin1(kind) << (qstrcmp(kind, "link to a plain file") == 0);
}

// Lets readers that wait in opening the pipe at path (through any link) go
// on once the test has waited patienceMs for the code under test, which
// should never wait there: a test of an opening that blocks then fails
// instead of hanging. Nothing is done to a path that is no pipe.
class PipeWatch
{
public:
    explicit PipeWatch(const QString &path, int patienceMs = 10000)
        : mPath(path)
        , mThread([this, patienceMs] { watch(patienceMs); })
    {
    }
    ~PipeWatch() { stop(); }
    PipeWatch(const PipeWatch &) = delete;
    PipeWatch &operator=(const PipeWatch &) = delete;

    // Stops watching; true when a reader had waited in the opening.
    bool stop()
    {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mStopped = true;
        }
        mWake.notify_all();
        if (mThread.joinable())
            mThread.join();
        return mReleased;
    }

private:
    void watch(int patienceMs)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        const auto stopped = [this] { return mStopped; };
        if (mWake.wait_for(lock, std::chrono::milliseconds(patienceMs), stopped))
            return;
        struct stat status;
        if (::stat(QFile::encodeName(mPath).constData(), &status) != 0 || !S_ISFIFO(status.st_mode))
            return;
        // Every reader that comes is let go, until the test stops watching.
        while (!mWake.wait_for(lock, std::chrono::milliseconds(50), stopped))
            mReleased = releasePipeReaders(mPath) || mReleased;
    }

    const QString mPath;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStopped = false;
    bool mReleased = false;
    // Last: it starts once the rest is made.
    std::thread mThread;
};

#endif // PIPEFILE_H
