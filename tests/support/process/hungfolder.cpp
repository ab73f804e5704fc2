/*
 * Sets up a folder that, for a child process started with the environment it is given, hangs
 * through the preloaded library, and reads back what that library recorded. The test and child
 * share only files in the private temporary root: "released", "hung", "held" and "gui", each named
 * to the child by an environment variable. The environment must be filled in before the child
 * starts. hang() and release() just create marker files that the child keeps checking for. The
 * destructor releases, so a child still running can end.
 */
#include "hungfolder.h"

#include <QDir>
#include <QFile>

HungFolder::HungFolder(const QString &place)
    : mPlace(place)
{
    // Made at once so the test can put files in place; with no place given, it is "mount" under
    // the temporary root.
    QDir().mkpath(path());
}

HungFolder::~HungFolder()
{
    release();
}

QString HungFolder::path() const
{
    if (!mPlace.isEmpty())
        return QDir::cleanPath(mPlace);
    // The folder the program sees, whatever links lead to the temporary one.
    return QDir(mRoot.path()).canonicalPath() + QStringLiteral("/mount");
}

QString HungFolder::filePath(const QString &name) const
{
    return path() + QLatin1Char('/') + name;
}

void HungFolder::hangFor(QProcessEnvironment &environment) const
{
    const QString preload = environment.value(QStringLiteral("LD_PRELOAD"));
    // Appended after any preload already set, separated by ':', so the other libraries still load.
    environment.insert(QStringLiteral("LD_PRELOAD"),
                       preload.isEmpty() ? QStringLiteral(HUNG_MOUNT_LIBRARY)
                                         : preload + QLatin1Char(':') + HUNG_MOUNT_LIBRARY);
    environment.insert(QStringLiteral("QUENWICK_HUNG_FOLDER"), path());
    environment.insert(QStringLiteral("QUENWICK_HUNG_RELEASE"), mRoot.filePath(QStringLiteral("released")));
    environment.insert(QStringLiteral("QUENWICK_HUNG_HELD"), mRoot.filePath(QStringLiteral("held")));
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer's run-time then comes after the stand-in: it needs no
    // more than to come before the program's own code.
    const QString options = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       (options.isEmpty() ? QString() : options + QLatin1Char(':'))
                           + QStringLiteral("verify_asan_link_order=0"));
#endif
}

bool HungFolder::release()
{
    QFile released(mRoot.filePath(QStringLiteral("released")));
    // Only the file's existence is checked by the child, so an empty file is enough, and a second
    // call changes nothing.
    return released.exists() || released.open(QIODevice::WriteOnly);
}

void HungFolder::hangLaterFor(QProcessEnvironment &environment) const
{
    hangFor(environment);
    // The child holds nothing until hang() creates this file.
    environment.insert(QStringLiteral("QUENWICK_HUNG_FROM"), mRoot.filePath(QStringLiteral("hung")));
}

void HungFolder::answerSlowlyFor(QProcessEnvironment &environment, int answerMs) const
{
    hangFor(environment);
    environment.insert(QStringLiteral("QUENWICK_HUNG_SLOW_MS"), QString::number(answerMs));
}

void HungFolder::slowSyncFor(QProcessEnvironment &environment, int syncMs) const
{
    hangLaterFor(environment);
    environment.insert(QStringLiteral("QUENWICK_HUNG_SLOW_SYNC"), QString::number(syncMs));
}

bool HungFolder::hang()
{
    QFile hung(mRoot.filePath(QStringLiteral("hung")));
    return hung.exists() || hung.open(QIODevice::WriteOnly);
}

QStringList HungFolder::heldFiles() const
{
    QFile held(mRoot.filePath(QStringLiteral("held")));
    if (!held.open(QIODevice::ReadOnly))
        return {};
    // The child adds a line for each held call, so one file can repeat; removeDuplicates keeps
    // each name's first place, which is the order held.
    QStringList files = QString::fromLocal8Bit(held.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    files.removeDuplicates();
    return files;
}

void HungFolder::watchGuiThreadFor(QProcessEnvironment &environment) const
{
    hangLaterFor(environment);
    environment.insert(QStringLiteral("QUENWICK_HUNG_GUI"), mRoot.filePath(QStringLiteral("gui")));
}

QStringList HungFolder::guiThreadCalls() const
{
    QFile calls(mRoot.filePath(QStringLiteral("gui")));
    if (!calls.open(QIODevice::ReadOnly))
        return {};
    const QString marker = QStringLiteral("GUI thread: ");
    QStringList records;
    for (const QString &line : QString::fromLocal8Bit(calls.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Each marker line starts a record and the stack-frame lines after it join that record; a
        // line before any marker starts a record of its own.
        if (line.startsWith(marker) || records.isEmpty())
            records.append(line);
        else
            records.last() += QLatin1Char('\n') + line;
    }
    return records;
}
