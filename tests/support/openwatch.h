#ifndef OPENWATCH_H
#define OPENWATCH_H

#include <QFile>
#include <QString>

#include <sys/inotify.h>
#include <unistd.h>

// Counts the openings of the file a path leads to (through its links) from
// the watch's start, by anyone: the events of an opening are queued before
// the opening returns. Closings are watched too, as the queue keeps one of
// two like events in a row.
class OpenWatch
{
public:
    explicit OpenWatch(const QString &path)
        : mQueue(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        mWatching = mQueue >= 0
            && ::inotify_add_watch(mQueue, QFile::encodeName(path).constData(), IN_OPEN | IN_CLOSE_NOWRITE) >= 0;
    }
    ~OpenWatch()
    {
        if (mQueue >= 0)
            ::close(mQueue);
    }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    bool watching() const { return mWatching; }
    // The openings since the last call.
    int openings() const
    {
        int count = 0;
        alignas(inotify_event) char events[4096];
        for (ssize_t read; (read = ::read(mQueue, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < read;) {
                const auto *event = reinterpret_cast<const inotify_event *>(events + at);
                count += (event->mask & IN_OPEN) ? 1 : 0;
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
        return count;
    }

private:
    int mQueue;
    bool mWatching = false;
};

#endif // OPENWATCH_H
