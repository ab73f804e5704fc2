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

// Asks, as the user, about a file in each of count folders of the share:
// each answer counts into answers, and each ask's work as it begins into begun.
inline void askFolders(QObject *context, int count, int &answers, QAtomicInt &begun)
{
    for (int i = 0; i < count; ++i) {
        const QString file = QStringLiteral("%1/share%2/film.mp4").arg(qEnvironmentVariable("QUENWICK_HUNG_FOLDER")).arg(i);
        FileService::ask<bool>(
            context, file, FileService::Urgency::User,
            [file, &begun]() {
                begun.ref();
                return QFileInfo::exists(file);
            },
            [&answers](const bool &) { ++answers; });
    }
}

// Asks, as the user, about a file in a folder that answers: the milliseconds
// until the answer that it is there, -1 when none such came in timeoutMs.
inline qint64 liveAskMs(QObject *context, int timeoutMs = 60000)
{
    QTemporaryDir live;
    const QString still = live.filePath(QStringLiteral("still.png"));
    if (!live.isValid() || !QFile(still).open(QIODevice::WriteOnly))
        return -1;
    QElapsedTimer asked;
    asked.start();
    // Shared with the answer, which may come after the wait gave up.
    struct Answer
    {
        qint64 ms = -1;
        bool found = false;
    };
    const auto answer = std::make_shared<Answer>();
    FileService::ask<bool>(
        context, still, FileService::Urgency::User, [still]() { return QFileInfo::exists(still); },
        [answer, asked](const bool &there) {
            answer->ms = asked.elapsed();
            answer->found = there;
        });
    if (!QTest::qWaitFor([answer]() { return answer->ms >= 0; }, timeoutMs) || !answer->found)
        return -1;
    return answer->ms;
}

} // namespace HeldShareAsks

#endif // HELDSHAREASKS_H
