#ifndef THREADPOLICY_H
#define THREADPOLICY_H

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <ctime>

#include <sys/syscall.h>
#include <unistd.h>

// What the system shows of this process's threads (/proc/self/task).
namespace ThreadPolicy {

// The program's priority, the lowest, and none (the thread is gone).
constexpr int Program = 0;
constexpr int Lowest = 19;
constexpr int Gone = -100;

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

// A thread's priority, its nice value (0 for the program's, 19 for its own
// work's), the 19th field of its stat, or -100 once it is gone.
inline int of(qint64 thread)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(thread));
    if (!stat.open(QIODevice::ReadOnly))
        return Gone;
    // "tid (name) state ...": the name may hold spaces and brackets.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    bool ok = false;
    const int nice = fields.value(19 - 3).toInt(&ok);
    return ok ? nice : Gone;
}

// Computes on this thread until it runs at the lowest priority, or until it
// has used a second of processor time; returns its priority then.
inline int afterComputing()
{
    timespec used{};
    do {
        if (of(currentThread()) == Lowest)
            return Lowest;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    } while (used.tv_sec < 1);
    return of(currentThread());
}

} // namespace ThreadPolicy

#endif // THREADPOLICY_H
