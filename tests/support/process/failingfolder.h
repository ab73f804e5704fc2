#ifndef FAILINGFOLDER_H
#define FAILINGFOLDER_H

#include <QString>
#include <QTemporaryDir>

#include <sys/resource.h>

// A folder whose writes fail as on a full disk or a read-only volume, made
// with what the machine allows: a small tmpfs in a mount namespace of this
// process's own (seen by no other process, gone when it ends), a file-size
// limit (RLIMIT_FSIZE with SIGXFSZ ignored, which needs no privilege), or a
// folder without write permission. Files are put in place first; writes
// fail between startFailing() and stopFailing().
class FailingFolder
{
public:
    enum class Kind
    {
        // A tmpfs with no room left: "No space left on device".
        FullDisk,
        // Files may grow no larger than a few bytes: "File too large".
        SizeLimit,
        // A tmpfs mounted again read-only: "Read-only file system".
        ReadOnlyMount,
        // A folder without write permission: "Permission denied".
        ReadOnlyFolder,
        // Files made read-only in a folder the user may write, as a user who
        // is not root (root, the process acts as "nobody" meanwhile):
        // "Permission denied".
        ReadOnlyFiles
    };

    explicit FailingFolder(Kind kind);
    ~FailingFolder();
    FailingFolder(const FailingFolder &) = delete;
    FailingFolder &operator=(const FailingFolder &) = delete;

    // Why such a folder can't be made on this machine; empty when it was made.
    const QString &refusal() const { return mRefusal; }
    QString filePath(const QString &name) const { return mDir.filePath(name); }
    // The error number a write into the folder then fails with.
    int expectedError() const;

    bool startFailing();
    void stopFailing();

private:
    bool mountSmallVolume();
    bool protectFiles();

    Kind mKind;
    QTemporaryDir mDir;
    QString mRefusal;
    bool mMounted = false;
    bool mLimited = false;
    bool mActingAsNobody = false;
    rlimit mSizeLimit{};
    void (*mSignalHandler)(int) = nullptr;
};

#endif // FAILINGFOLDER_H
