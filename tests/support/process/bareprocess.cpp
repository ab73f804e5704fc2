/*
 * Starts the helper program with the thread count and resident kilobytes read from another
 * process's status, waits for its "ready" line on a pipe, and times the span from SIGTERM to its
 * reaping. A reaper thread blocks in waitpid and stores the end moment atomically, which
 * waitForEndMs polls every 5 ms; the destructor kills and joins that thread. startLike works only
 * once per object, since a second call sees a nonzero pid.
 */
#include "bareprocess.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

qint64 monotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole milliseconds: 3 s and 2500000 ns give 3002.
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A figure of /proc/<id>/status ("Threads", "VmRSS"), -1 when not there.
qint64 statusFigure(const QByteArray &status, const QByteArray &name)
{
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Whether the descriptor gives "ready" before the time is up.
bool readReady(int handle, int timeoutMs)
{
    pollfd waiting{handle, POLLIN, 0};
    char text[16] = {};
    // Only the first five bytes are compared, so "ready\n" passes; a poll timeout or a closed pipe
    // gives false.
    return ::poll(&waiting, 1, timeoutMs) == 1 && ::read(handle, text, sizeof text - 1) > 0
        && qstrncmp(text, "ready", 5) == 0;
}

} // namespace

bool BareProcess::startLike(qint64 processId)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(processId));
    if (mPid != 0 || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray status = file.readAll();
    mThreads = int(statusFigure(status, "Threads"));
    mKilobytes = statusFigure(status, "VmRSS");
    if (mThreads < 1 || mKilobytes < 0)
        return false;

    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    const QByteArray program = BARE_PROCESS_PROGRAM;
    const QByteArray threads = QByteArray::number(mThreads);
    const QByteArray kilobytes = QByteArray::number(mKilobytes);
    char *arguments[] = {const_cast<char *>(program.constData()), const_cast<char *>(threads.constData()),
                         const_cast<char *>(kilobytes.constData()), nullptr};
    const bool spawned = posix_spawn(&mPid, arguments[0], &actions, nullptr, arguments, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    if (!spawned) {
        mPid = 0;
        ::close(output[0]);
        return false;
    }
    // Its own thread reaps it, noting the moment it ended.
    mReaper = std::thread([this]() {
        int result = 0;
        // Retries only when a signal interrupted the wait; any other failure still records the end
        // moment.
        while (::waitpid(mPid, &result, 0) < 0 && errno == EINTR) {
        }
        mEndedAt = monotonicMs();
    });
    const bool ready = readReady(output[0], 60000);
    ::close(output[0]);
    return ready;
}

BareProcess::~BareProcess()
{
    if (mReaper.joinable()) {
        ::kill(mPid, SIGKILL);
        mReaper.join();
    }
}

bool BareProcess::terminate()
{
    mSignalledAt = monotonicMs();
    return mPid != 0 && ::kill(mPid, SIGTERM) == 0;
}

qint64 BareProcess::waitForEndMs(int timeoutMs)
{
    const qint64 deadline = monotonicMs() + timeoutMs;
    while (mEndedAt < 0 && monotonicMs() < deadline)
        ::usleep(5000);
    // Gives -1 both when the end did not come in time and when terminate() was never called.
    if (mEndedAt < 0 || mSignalledAt < 0)
        return -1;
    return mEndedAt - mSignalledAt;
}

QString BareProcess::report() const
{
    return QStringLiteral("a bare process of %1 threads and %2 kB ended after %3 ms beside it")
        .arg(mThreads)
        .arg(mKilobytes)
        .arg(mEndedAt < 0 || mSignalledAt < 0 ? -1 : mEndedAt - mSignalledAt);
}
