#include "filedraft.h"

#include "app/files/fileservice.h"
#include "app/pooltasks.h"

#include <QDebug>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The mark of a draft's name, after its target's name, and the random
// letters after it.
const QString DraftMark = QStringLiteral("quenwick");
const int DraftLetters = 6;

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file a write replaces: a link is followed to the file it leads to, so
// the link stays.
QString finalPath(const QString &path)
{
    QFileInfo file(path);
    for (int depth = 0; depth < 64 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    return file.isSymLink() ? path : file.absoluteFilePath();
}

// ".NAME.quenwick-XXXXXX": the target's name, its end cut where the whole
// would be longer than the folder allows, so that any name the folder takes
// has a draft.
QString draftName(const QFileInfo &target, const QString &letters)
{
    const QString tail = QStringLiteral(".%1-%2").arg(DraftMark, letters);
    long most = ::pathconf(QFile::encodeName(target.absolutePath()).constData(), _PC_NAME_MAX);
    if (most <= 0)
        most = NAME_MAX;
    QString name = target.fileName();
    while (name.size() > 1 && QFile::encodeName(QLatin1Char('.') + name + tail).size() > most)
        name.chop(name.size() > 2 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    return QLatin1Char('.') + name + tail;
}

} // namespace

FileDraft::FileDraft(const QString &path)
{
    open(path);
}

FileDraft::~FileDraft()
{
    if (mHandle >= 0)
        ::close(mHandle);
    if (!mDraft.isEmpty())
        ::unlink(QFile::encodeName(mDraft).constData());
    if (mLock >= 0)
        ::close(mLock);
}

bool FileDraft::fail(int error)
{
    mError = systemReason(error);
    return false;
}

void FileDraft::open(const QString &path)
{
    mTarget = finalPath(path);
    const QByteArray target = QFile::encodeName(mTarget);
    mExists = ::stat(target.constData(), &mExisting) == 0;
    if (mExists && S_ISDIR(mExisting.st_mode)) {
        fail(EISDIR);
        return;
    }
    // A file the user made read-only is kept, though its folder would let
    // the draft replace it.
    if (mExists && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0) {
        fail(errno);
        return;
    }
    static const QLatin1String letters("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    const QFileInfo file(mTarget);
    // A draft that replaces a file takes its permissions at the commit;
    // until then no one else may read it.
    const mode_t mode = mExists ? 0600 : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString random;
        for (int i = 0; i < DraftLetters; ++i)
            random += letters[QRandomGenerator::global()->bounded(int(letters.size()))];
        const QString draft = file.absoluteDir().filePath(draftName(file, random));
        mHandle = ::open(QFile::encodeName(draft).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (mHandle < 0 && errno != EEXIST)
            break;
        if (mHandle >= 0 && lock()) {
            mDraft = draft;
            return;
        }
    }
    fail(errno);
}

bool FileDraft::lock()
{
    // The lock tells the clean-up of a folder that this draft's write is
    // under way. A clean-up that opened the draft before it was locked took
    // it: another is made. A file system without locks leaves it unlocked.
    const int locked = ::flock(mHandle, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    struct stat draft;
    if (locked == EWOULDBLOCK || (::fstat(mHandle, &draft) == 0 && draft.st_nlink == 0)) {
        ::close(mHandle);
        mHandle = -1;
        errno = EEXIST;
        return false;
    }
    // Held until the draft is renamed or removed: the handle the bytes go
    // through is closed, with its check, before the rename.
    mLock = locked == 0 ? ::dup(mHandle) : -1;
    return true;
}

bool FileDraft::write(const char *data, qint64 size)
{
    if (mHandle < 0)
        return false;
    // A short write is continued, and the next write then names the reason
    // (a full disk, a file-size limit).
    while (size > 0) {
        const ssize_t written = ::write(mHandle, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return fail(errno);
        if (written == 0) {
            mError = QStringLiteral("nothing could be written");
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool FileDraft::commit(const std::function<bool()> &wanted)
{
    if (mHandle < 0)
        return false;
    if (mExists && ::fchmod(mHandle, mExisting.st_mode & 07777) != 0)
        return fail(errno);
    if (::fsync(mHandle) != 0)
        return fail(errno);
    const int handle = mHandle;
    mHandle = -1;
    if (::close(handle) != 0)
        return fail(errno);
    if (wanted && !wanted()) {
        mError = QStringLiteral("it was no longer wanted");
        return false;
    }
    if (::rename(QFile::encodeName(mDraft).constData(), QFile::encodeName(mTarget).constData()) != 0)
        return fail(errno);
    mDraft.clear();
    ::close(mLock);
    mLock = -1;
    return true;
}

bool FileDraft::isDraft(const QString &name)
{
    static const QRegularExpression draft(
        QStringLiteral("^\\..+\\.%1-[A-Za-z0-9]{%2}$").arg(DraftMark).arg(DraftLetters));
    return draft.match(name).hasMatch();
}

void FileDraft::removeDrafts(const QDir &folder)
{
    const QStringList files = folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : files) {
        if (!isDraft(name))
            continue;
        const QString path = folder.filePath(name);
        const QByteArray encoded = QFile::encodeName(path);
        const int handle = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (handle < 0)
            continue;
        // A draft locked by its write, in this program or another, is under
        // way; one that can't be locked is kept, as it can't be told.
        struct stat opened;
        struct stat named;
        const bool left = ::flock(handle, LOCK_EX | LOCK_NB) == 0 && ::fstat(handle, &opened) == 0
            && S_ISREG(opened.st_mode) && ::lstat(encoded.constData(), &named) == 0 && named.st_ino == opened.st_ino
            && named.st_dev == opened.st_dev;
        if (left && ::unlink(encoded.constData()) == 0)
            qInfo().noquote() << QStringLiteral("Removed the draft \"%1\" of a save cut short").arg(path);
        else if (left)
            qWarning().noquote() << QStringLiteral("Couldn't remove the draft \"%1\"").arg(path);
        ::close(handle);
    }
}

void FileDraft::removeDraftsLater(const QString &folder)
{
    if (folder.isEmpty() || PoolTasks::closing())
        return;
    FileService::run(folder, FileService::Urgency::Background, [folder]() {
        if (!PoolTasks::stopping())
            removeDrafts(QDir(folder));
    });
}
