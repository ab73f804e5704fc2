#ifndef THREADPOLICY_H
#define THREADPOLICY_H

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <ctime>

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

// What the system shows of this process's threads (/proc/self/task).
namespace ThreadPolicy {

inline qint64 currentThread()
{
    return qint64(syscall(SYS_gettid));
}

// The threads of this process now.
inline QList<qint64> threads()
{
    QList<qint64> ids;
    for (const QString &name : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ids << name.toLongLong();
    return ids;
}

// A thread's scheduling policy (SCHED_OTHER, SCHED_IDLE, ...), the 41st
// field of its stat, or -1 once it is gone.
inline int of(qint64 thread)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(thread));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // "tid (name) state ...": the name may hold spaces and brackets.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    bool ok = false;
    const int policy = fields.value(41 - 3).toInt(&ok);
    return ok ? policy : -1;
}

// Computes on this thread until it runs at the idle policy, or until it has
// used a second of processor time; returns its policy then.
inline int afterComputing()
{
    timespec used{};
    do {
        if (of(currentThread()) == SCHED_IDLE)
            return SCHED_IDLE;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    } while (used.tv_sec < 1);
    return of(currentThread());
}

} // namespace ThreadPolicy

#endif // THREADPOLICY_H
