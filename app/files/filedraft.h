#ifndef FILEDRAFT_H
#define FILEDRAFT_H

#include <QByteArray>
#include <QDir>
#include <QString>

#include <functional>

#include <sys/stat.h>

// A file written whole or not at all. The bytes go into a draft beside the
// target, on the same file system, which replaces the target in one rename
// once it is on the disk; every write, the flush and the rename are checked,
// and a draft not committed is removed, so the old file stays as it was. A
// file the user may not write is refused, as is a folder the user may not
// write in, with the system's reason. A link is written through: the link
// stays, the file it leads to gets the bytes, with its permissions kept.
//
// A draft is a hidden file named after its target with the program's mark
// (".show.qnk.quenwick-A1b2C3"; a name too long for the folder has its end
// shortened), a name no user gives a file: removeDrafts() tells what a write
// cut short left from every file of the user's.
class FileDraft
{
public:
    // Opens the draft of the file at path; isOpen() tells whether it could be.
    explicit FileDraft(const QString &path);
    // Removes the draft unless it was committed.
    ~FileDraft();
    FileDraft(const FileDraft &) = delete;
    FileDraft &operator=(const FileDraft &) = delete;

    bool isOpen() const { return mHandle >= 0; }
    // Appends the bytes; false, with the reason, when they did not all go.
    bool write(const char *data, qint64 size);
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    // Flushes the draft to the disk and puts it in the target's place,
    // unless `wanted`, asked once the draft is on the disk, says no more.
    bool commit(const std::function<bool()> &wanted = nullptr);
    // Why the draft could not be opened, written or committed, in the
    // system's words.
    QString errorString() const { return mError; }
    // The draft's path while it is open.
    QString draftPath() const { return mDraft; }

    // Whether a file of that name is a draft of the program's own.
    static bool isDraft(const QString &name);
    // Removes the drafts that writes cut short left in the folder, and only
    // those; each is logged.
    static void removeDrafts(const QDir &folder);
    // The same for a user's folder, on its file thread, unless the program
    // is quitting by then. An empty path is none.
    static void removeDraftsLater(const QString &folder);

private:
    bool fail(int error);
    void open(const QString &path);
    // Locks the draft just made; false when a clean-up took it.
    bool lock();

    QString mTarget;
    QString mDraft;
    int mHandle = -1;
    // Holds the draft's lock until it is renamed or removed.
    int mLock = -1;
    bool mExists = false;
    struct stat mExisting = {};
    QString mError;
};

#endif // FILEDRAFT_H
