#include "filesaver.h"

#include <QDebug>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The mark of a draft's name, after its target's name.
const QString DraftMark = QStringLiteral("quenwick");
const int DraftLetters = 6;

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

// The file a save replaces: a link is followed to the file it leads to, so
// the link stays.
QString finalPath(const QString &path)
{
    QFileInfo file(path);
    for (int depth = 0; depth < 64 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    return file.isSymLink() ? path : file.absoluteFilePath();
}

// A new draft beside the target, never over a file already there: its
// descriptor, or -1 with errno set.
int createDraft(const QString &target, mode_t mode, QString *draft)
{
    static const QLatin1String letters("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    const QFileInfo file(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString random;
        for (int i = 0; i < DraftLetters; ++i)
            random += letters[QRandomGenerator::global()->bounded(int(letters.size()))];
        *draft =
            QDir(file.absolutePath()).filePath(QStringLiteral(".%1.%2-%3").arg(file.fileName(), DraftMark, random));
        const int handle = ::open(QFile::encodeName(*draft).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (handle >= 0 || errno != EEXIST)
            return handle;
    }
    return -1;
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

// Fills the draft and flushes it to the disk, with the target's permissions
// when there is one; why not, else.
QString fillDraft(int handle, const QByteArray &bytes, const struct stat *existing)
{
    QString reason;
    if (existing && ::fchmod(handle, existing->st_mode & 07777) != 0)
        return systemReason(errno);
    if (!writeAll(handle, bytes, &reason))
        return reason;
    if (::fsync(handle) != 0)
        return systemReason(errno);
    return QString();
}

} // namespace

bool FileSaver::save(const QString &path, const QByteArray &bytes, QString *error)
{
    const QString target = finalPath(path);
    struct stat existing;
    const bool exists = ::stat(QFile::encodeName(target).constData(), &existing) == 0;
    QString reason;
    if (exists && S_ISDIR(existing.st_mode)) {
        reason = systemReason(EISDIR);
    } else {
        // A draft that replaces a file takes its permissions; until then no
        // one else may read it.
        QString draft;
        const int handle = createDraft(target, exists ? 0600 : 0666, &draft);
        if (handle < 0) {
            reason = openRefusal(target, systemReason(errno));
        } else {
            reason = fillDraft(handle, bytes, exists ? &existing : nullptr);
            if (::close(handle) != 0 && reason.isEmpty())
                reason = systemReason(errno);
            if (reason.isEmpty()
                && ::rename(QFile::encodeName(draft).constData(), QFile::encodeName(target).constData()) != 0)
                reason = systemReason(errno);
            if (!reason.isEmpty())
                ::unlink(QFile::encodeName(draft).constData());
        }
    }
    if (reason.isEmpty())
        return true;
    if (error)
        *error = reason;
    return false;
}

void FileSaver::removeDrafts(const QDir &folder, const QString &suffix)
{
    // It is only removed beside its target, which it never replaced.
    removeMatching(folder,
                   QRegularExpression(QStringLiteral("^\\.(.+%1)\\.%2-[A-Za-z0-9]{%3}$")
                                          .arg(QRegularExpression::escape(suffix), DraftMark)
                                          .arg(DraftLetters)),
                   true);
}

void FileSaver::removeDraftsOf(const QString &path)
{
    // QSaveFile's drafts: the name, a dot and six random letters or digits,
    // one of them a digit or a capital, which a name a user gives a copy
    // ("cut.dxt.backup") rarely has.
    const QFileInfo file(path);
    removeMatching(file.absoluteDir(),
                   QRegularExpression(QStringLiteral("^(%1)\\.(?=[a-z]*[A-Z0-9])[A-Za-z0-9]{6}$")
                                          .arg(QRegularExpression::escape(file.fileName()))),
                   false);
}

void FileSaver::removeMatching(const QDir &folder, const QRegularExpression &draft, bool besideTarget)
{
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
