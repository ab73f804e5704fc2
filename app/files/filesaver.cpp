#include "filesaver.h"

#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why the file can't be replaced: the system's answer for the file, then for
// its folder, where the draft goes.
QString openRefusal(const QString &path, const QString &fallback)
{
    const QFileInfo file(path);
    for (const QString &probe : {file.exists() ? file.absoluteFilePath() : QString(), file.absolutePath()}) {
        if (!probe.isEmpty() && ::access(QFile::encodeName(probe).constData(), W_OK) != 0)
            return systemReason(errno);
    }
    return fallback;
}

// Every byte reaches the draft: a short write is continued, and the next
// write then names the reason (a full disk, a file-size limit).
bool writeAll(int handle, const QByteArray &bytes, QString *reason)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(handle, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            *reason = written < 0 ? systemReason(errno) : QStringLiteral("nothing could be written");
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

bool FileSaver::save(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    QString reason;
    // Unbuffered: the bytes go straight to the draft's descriptor, so no
    // failure can hide in a buffer flushed later without a check.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        reason = openRefusal(path, file.errorString());
    } else if (writeAll(file.handle(), bytes, &reason)) {
        if (::fsync(file.handle()) != 0)
            reason = systemReason(errno);
        else if (!file.commit())
            reason = file.errorString();
    }
    if (reason.isEmpty())
        return true;
    file.cancelWriting();
    if (error)
        *error = reason;
    return false;
}

void FileSaver::removeDrafts(const QDir &folder, const QString &suffix)
{
    // It is only removed beside its target, which it never replaced.
    removeMatching(folder, QStringLiteral(".+%1").arg(QRegularExpression::escape(suffix)), true);
}

void FileSaver::removeDraftsOf(const QString &path)
{
    const QFileInfo file(path);
    removeMatching(file.absoluteDir(), QRegularExpression::escape(file.fileName()), false);
}

void FileSaver::removeMatching(const QDir &folder, const QString &targetPattern, bool besideTarget)
{
    // A draft is named after its target, with a dot and six random letters
    // or digits; one of them a digit or a capital, which a name a user gives
    // a copy ("show.qnk.backup") rarely has.
    const QRegularExpression draft(QStringLiteral("^(%1)\\.(?=[a-z]*[A-Z0-9])[A-Za-z0-9]{6}$").arg(targetPattern));
    const QStringList files = folder.entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : files) {
        const QRegularExpressionMatch match = draft.match(name);
        if (!match.hasMatch() || (besideTarget && !QFileInfo(folder.filePath(match.captured(1))).isFile()))
            continue;
        if (QFile::remove(folder.filePath(name)))
            qInfo().noquote()
                << QStringLiteral("Removed the draft \"%1\" of a save cut short").arg(folder.filePath(name));
        else
            qWarning().noquote() << QStringLiteral("Couldn't remove the draft \"%1\"").arg(folder.filePath(name));
    }
}
