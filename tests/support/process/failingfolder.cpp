/*
 * Sets up a temporary folder whose writes can be made to fail in one of five ways, each with the
 * errno a test should expect. The constructor prepares what a kind needs, a private 1 MB tmpfs for
 * a full disk or a read-only mount, or records a refusal. startFailing then turns the failure on
 * and stopFailing undoes it, which the destructor also does before detaching the mount. A nonempty
 * refusal means nothing was set up, and stopFailing then does nothing.
 */
#include "failingfolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const FillerName = "filler";

// Joins the step that failed with the system's text for errno as it stands at the call.
QString systemReason(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

bool writeText(const char *path, const QByteArray &text)
{
    // The whole text must go in one write: a short write counts as failure.
    const int handle = ::open(path, O_WRONLY);
    const bool written = handle >= 0 && ::write(handle, text.constData(), size_t(text.size())) == text.size();
    if (handle >= 0)
        ::close(handle);
    return written;
}

// Moves this thread into a mount namespace of its own whose mounts reach no
// other process: as root directly, otherwise inside a user namespace, which
// the kernel allows only to a process without threads. Once per process.
QString privateMounts()
{
    // The static keeps the outcome of the single attempt, so later calls return the same refusal
    // or empty text without unsharing again.
    static const QString refusal = [] {
        if (::geteuid() != 0) {
            const uid_t uid = ::geteuid();
            const gid_t gid = ::getegid();
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return systemReason("no user and mount namespace of its own");
            // setgroups must be denied before an unprivileged process may write its gid_map; each
            // map sends the caller's own id to itself, one id long.
            if (!writeText("/proc/self/setgroups", "deny")
                || !writeText("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1")
                || !writeText("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1"))
                return systemReason("no identity in the user namespace");
        } else if (::unshare(CLONE_NEWNS) != 0) {
            return systemReason("no mount namespace of its own");
        }
        // Made private recursively so that mounts made later do not propagate back to the tree
        // other processes share.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return systemReason("mounts can't be made private");
        return QString();
    }();
    return refusal;
}

} // namespace

FailingFolder::FailingFolder(Kind kind)
    : mKind(kind)
{
    if (!mDir.isValid())
        mRefusal = QStringLiteral("no temporary folder");
    else if (kind == Kind::FullDisk || kind == Kind::ReadOnlyMount)
        mountSmallVolume();
    else if (kind == Kind::ReadOnlyFolder && ::geteuid() == 0)
        mRefusal = QStringLiteral("folder permissions don't bind the root user");
}

FailingFolder::~FailingFolder()
{
    stopFailing();
    if (mMounted)
        ::umount2(QFile::encodeName(mDir.path()).constData(), MNT_DETACH);
}

bool FailingFolder::mountSmallVolume()
{
    mRefusal = privateMounts();
    if (!mRefusal.isEmpty())
        return false;
    // A 1 MB volume with mode 0755 laid over the temporary folder, hiding what was there until it
    // is unmounted.
    if (::mount("tmpfs", QFile::encodeName(mDir.path()).constData(), "tmpfs", 0, "size=1m,mode=0755") != 0) {
        mRefusal = systemReason("no tmpfs can be mounted");
        return false;
    }
    mMounted = true;
    return true;
}

int FailingFolder::expectedError() const
{
    switch (mKind) {
    case Kind::FullDisk:
        return ENOSPC;
    case Kind::SizeLimit:
        return EFBIG;
    case Kind::ReadOnlyMount:
        return EROFS;
    case Kind::ReadOnlyFolder:
    case Kind::ReadOnlyFiles:
        break;
    }
    // Both permission kinds expect a refused access.
    return EACCES;
}

bool FailingFolder::startFailing()
{
    const QByteArray path = QFile::encodeName(mDir.path());
    switch (mKind) {
    case Kind::FullDisk: {
        // Filled to the last byte: every further write finds no room.
        QFile filler(mDir.filePath(QLatin1String(FillerName)));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        // Writes until a write fails; the filler holds the space until stopFailing removes it.
        while (::write(filler.handle(), block.constData(), size_t(block.size())) > 0) {
        }
        // Any error other than no space counts as failure.
        return errno == ENOSPC;
    }
    case Kind::SizeLimit: {
        // SIGXFSZ is ignored so that a write past the limit fails with EFBIG instead of ending the
        // process; the old handler and limit are kept for stopFailing.
        mSignalHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &mSizeLimit);
        // A file may grow to 16 bytes; the hard limit stays as it was.
        const rlimit small{16, mSizeLimit.rlim_max};
        mLimited = true;
        return ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    case Kind::ReadOnlyMount:
        return ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    case Kind::ReadOnlyFolder:
        // The owner may read and list entries but not create or delete them; the constructor
        // refuses this kind to the root user, whom permissions don't bind.
        return QFile::setPermissions(mDir.path(), QFile::ReadOwner | QFile::ExeOwner);
    case Kind::ReadOnlyFiles:
        return protectFiles();
    }
    return false;
}

bool FailingFolder::protectFiles()
{
    // "nobody", whom the root user becomes for the while.
    const uid_t nobody = 65534;
    // As root, the folder and its files are given to nobody and the effective ids switch to
    // nobody, since file modes don't bind root; otherwise the 0444 mode alone makes the files
    // read-only.
    const bool root = ::geteuid() == 0;
    const QByteArray folder = QFile::encodeName(mDir.path());
    if (root && ::chown(folder.constData(), nobody, nobody) != 0)
        return false;
    for (const QString &name : QDir(mDir.path()).entryList(QDir::Files | QDir::Hidden)) {
        const QByteArray file = QFile::encodeName(mDir.filePath(name));
        // lchown changes a link itself, not what it leads to.
        if ((root && ::lchown(file.constData(), nobody, nobody) != 0) || ::chmod(file.constData(), 0444) != 0)
            return false;
    }
    if (root) {
        // The group changes first, while the user is still root and may change it.
        mActingAsNobody = ::setegid(nobody) == 0 && ::seteuid(nobody) == 0;
        return mActingAsNobody;
    }
    return true;
}

void FailingFolder::stopFailing()
{
    if (!mRefusal.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(mDir.path());
    switch (mKind) {
    case Kind::FullDisk:
        QFile::remove(mDir.filePath(QLatin1String(FillerName)));
        break;
    case Kind::SizeLimit:
        if (mLimited) {
            ::setrlimit(RLIMIT_FSIZE, &mSizeLimit);
            std::signal(SIGXFSZ, mSignalHandler);
            mLimited = false;
        }
        break;
    case Kind::ReadOnlyMount:
        ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT, nullptr);
        break;
    case Kind::ReadOnlyFolder:
        QFile::setPermissions(mDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        break;
    case Kind::ReadOnlyFiles:
        // The user id goes back to root first, since only then may the group id change back.
        if (mActingAsNobody) {
            ::seteuid(0);
            ::setegid(0);
            mActingAsNobody = false;
        }
        break;
    }
}
