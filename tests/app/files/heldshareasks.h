#ifndef HELDSHAREASKS_H
#define HELDSHAREASKS_H

#include "app/files/fileservice.h"

#include <QAtomicInt>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The file service's asks in a test run under the preloaded stand-in of a
// share that stopped answering (QUENWICK_HUNG_FOLDER, released while the
// file QUENWICK_HUNG_RELEASE names is there).
namespace HeldShareAsks {

inline QString releaseFile()
{
    return qEnvironmentVariable("QUENWICK_HUNG_RELEASE");
}

// The share holds every call from now on; false when the test does not run
// under the stand-in.
inline bool hold()
{
    if (qEnvironmentVariableIsEmpty("QUENWICK_HUNG_FOLDER") || releaseFile().isEmpty())
        return false;
    QFile::remove(releaseFile());
    return QDir().mkpath(QFileInfo(releaseFile()).path()) && !QFile::exists(releaseFile());
}

// Lets every call held and every later one go on.
inline bool release()
{
    QFile released(releaseFile());
    return released.open(QIODevice::WriteOnly);
}

// Lets the share go on, and waits until each of the count asks about it
// was answered, once, and no task is left.
inline void releaseAndWait(const int &answers, int count)
{
    QVERIFY(release());
    QTRY_COMPARE_WITH_TIMEOUT(answers, count, 120000);
    QTRY_COMPARE_WITH_TIMEOUT(PoolTasks::pending(), 0, 60000);
    QCOMPARE(answers, count);
    QCOMPARE(FileService::queued(), 0);
}

// Asks, as the user, about a file in each of the share's folders numbered
// from first up to end: each answer counts into answers, and each ask's work
// as it begins into begun.
inline void askFolders(QObject *context, int first, int end, int &answers, QAtomicInt &begun)
{
    for (int i = first; i < end; ++i) {
        const QString file =
            QStringLiteral("%1/share%2/film.mp4").arg(qEnvironmentVariable("QUENWICK_HUNG_FOLDER")).arg(i);
        FileService::ask<bool>(
            context, file, FileService::Urgency::User,
            [file, &begun]() {
                begun.ref();
                return QFileInfo::exists(file);
            },
            [&answers](const bool &) { ++answers; });
    }
}

// A user's ask about a file in a folder that answers, timed from the ask.
class LiveAsk
{
public:
    explicit LiveAsk(QObject *context)
    {
        const QString still = mFolder.filePath(QStringLiteral("still.png"));
        if (!mFolder.isValid() || !QFile(still).open(QIODevice::WriteOnly))
            return;
        mAsked.start();
        FileService::ask<bool>(
            context, still, FileService::Urgency::User, [still]() { return QFileInfo::exists(still); },
            [answer = mAnswer, asked = mAsked](const bool &there) {
                answer->ms = asked.elapsed();
                answer->found = there;
            });
    }

    // The milliseconds from the ask to the answer that the file is there; -1
    // when none such came in timeoutMs.
    qint64 answeredMs(int timeoutMs = 60000) const
    {
        const auto answer = mAnswer;
        if (!QTest::qWaitFor([answer]() { return answer->ms >= 0; }, timeoutMs) || !answer->found)
            return -1;
        return answer->ms;
    }

private:
    // Shared with the answer, which may come after the wait gave up.
    struct Answer
    {
        qint64 ms = -1;
        bool found = false;
    };
    QTemporaryDir mFolder;
    QElapsedTimer mAsked;
    std::shared_ptr<Answer> mAnswer = std::make_shared<Answer>();
};

} // namespace HeldShareAsks

#endif // HELDSHAREASKS_H
