#ifndef FILESTAMP_H
#define FILESTAMP_H

#include <QString>

class QFileInfo;

// What tells whether a file changed since it was looked at: whether it is
// there, its size, when its contents were last written and when anything of
// it last changed (a copy that keeps the times, new permissions). A failure
// to read a file is worth keeping only while its stamp stays the same.
class FileStamp
{
public:
    // The stamp of a file that is not there.
    FileStamp() = default;
    // A stamp kept in settings: the size and the two times in milliseconds
    // since the epoch.
    FileStamp(qint64 size, qint64 modified, qint64 changed);

    // The file as it is now; another kind of file than a regular one counts
    // as not there.
    static FileStamp of(const QString &fileName);
    // The same from what was read of the file already.
    static FileStamp of(const QFileInfo &file);

    bool exists() const { return mExists; }
    qint64 size() const { return mSize; }
    qint64 modified() const { return mModified; }
    qint64 changed() const { return mChanged; }

    bool operator==(const FileStamp &other) const;
    bool operator!=(const FileStamp &other) const { return !(*this == other); }

private:
    bool mExists = false;
    qint64 mSize = 0;
    qint64 mModified = 0;
    qint64 mChanged = 0;
};

#endif // FILESTAMP_H
