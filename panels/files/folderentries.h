#ifndef FOLDERENTRIES_H
#define FOLDERENTRIES_H

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVector>

// What a file dialog knows of a folder's entries, and the work that finds it
// out: each function touches the files it names, so it runs on a file thread
// of the file service, never on the GUI thread.
class FolderEntries
{
public:
    struct Entry
    {
        enum class Kind
        {
            // Not known yet: a link, or an entry the folder does not tell.
            Unknown,
            Folder,
            File,
            // A device, a pipe or a socket: no file to open or save.
            Other
        };
        QString name;
        Kind kind = Kind::Unknown;
        // -1 until looked at.
        qint64 size = -1;
        QDateTime modified;
        // Its place in the listing, whose names are sorted as people count
        // ("clip2" before "clip10").
        int order = 0;
    };

    // The outcome of a listing: whether the folder could be read, why not.
    struct Listing
    {
        bool read = false;
        QString error;
        QVector<Entry> entries;
    };

    // What a look at a path found.
    struct Look
    {
        QString path;
        Entry::Kind kind = Entry::Kind::Unknown;
        bool exists = false;
        // Whether the folder it would lie in is a folder.
        bool folderExists = false;
    };

    // The names in the folder and what the folder tells of their kinds,
    // without a look at any entry (one of them may be a share that does not
    // answer), in their order; "." and ".." are left out.
    static Listing list(const QString &folder);
    // Makes the folder; why not, when it could not.
    static QString makeFolder(const QString &folder);
    // Each entry of the kind the listing told looked at, in the folder: its
    // kind, size and time.
    static QVector<Entry> lookAt(const QString &folder, const QVector<Entry> &entries, Entry::Kind listed);
    // Each path looked at: whether it is there, and what it is.
    static QVector<Look> lookAtPaths(const QStringList &paths);
    // The path to ask the file service with for work on the folder itself,
    // so that it runs on that folder's queue.
    static QString queuePath(const QString &folder);
};

#endif // FOLDERENTRIES_H
