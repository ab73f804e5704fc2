#ifndef ENTRYLOCATOR_H
#define ENTRYLOCATOR_H

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

// Finds the file of a stored library entry, and hashes it when the entry has
// no hash; run by the file service, so a file on a drive that stopped
// answering holds a file thread, never the GUI thread. Each place the file
// may be is looked at by a task of its own, queued under that place's
// folder: a drive that stopped answering holds its own folders' queues only.
class EntryLocator
{
public:
    // Another tile's file, where an entry whose file moved may be found.
    struct Candidate
    {
        QString fileName;
        QUuid md5;
    };

    // The tiles' files, in library order, by hash and by file name, so that
    // the candidates of an entry are found by lookup, however many tiles
    // there are. Nothing of the files is looked at.
    class Candidates
    {
    public:
        void add(const QString &fileName, const QUuid &md5);
        // Those of the hash (none for a null hash), then those of the file's
        // name without its folder, each in library order.
        QList<Candidate> of(const QString &fileName, const QUuid &md5) const;

    private:
        QHash<QUuid, QList<Candidate>> mByMd5;
        QHash<QString, QList<Candidate>> mByName;
    };

    // A library as the entries of a picture or preset are matched against
    // it: its tiles by uuid (the first of each), and the files of those in
    // the library, where a moved file may be found. Built once for all the
    // entries read together, and kept up as their tiles are made.
    template<typename Tile>
    struct Index
    {
        QHash<QUuid, Tile *> byUuid;
        Candidates candidates;
    };

    struct Found
    {
        bool found = false;
        QString fileName;
        QUuid md5;
        // Whether md5 was taken from the file now.
        bool hashed = false;
    };

    // One place where the entry's file may be, and the hash the entry has
    // when it is found there.
    struct Probe
    {
        QString fileName;
        QUuid md5;
    };

    // While one lives, on the GUI thread, a picture file is read: the files
    // its entries name are looked for beside it rather than in the working
    // folder (a show copied to another place keeps its media beside it).
    class PictureFolder
    {
    public:
        explicit PictureFolder(const QString &picturePath);
        ~PictureFolder();
        Q_DISABLE_COPY(PictureFolder)

    private:
        QString mPrevious;
    };

    // The folder of the picture being read (PictureFolder); empty while
    // none is.
    static QString pictureFolder();
    // Where an entry's file is first looked for: a relative name in the
    // folder of the picture being read.
    static QString firstPlace(const QString &fileName);

    // The places to look at, in order, on the asking thread, touching no
    // file: the entry's file (a relative name taken from folder, the
    // picture's; the working folder when empty); when it may be elsewhere,
    // the candidates of its hash, then those of its file's name, then that
    // name in folder.
    static QList<Probe> probes(const QString &fileName, const QUuid &md5, bool elsewhere, const Candidates &candidates,
                               const QString &folder);
    // On a file thread of the probe's folder: found when its file is there,
    // and hashed when it has no hash yet.
    static Found probe(const Probe &probe);
};

#endif // ENTRYLOCATOR_H
