#ifndef ENTRYLOCATOR_H
#define ENTRYLOCATOR_H

#include <QList>
#include <QString>
#include <QUuid>

// Finds the file of a stored library entry, and hashes it when the entry has
// no hash; run by the file service, so a file on a drive that stopped
// answering holds a file thread, never the GUI thread.
class EntryLocator
{
public:
    // Another tile's file, where an entry whose file moved may be found.
    struct Candidate
    {
        QString fileName;
        QUuid md5;
    };
    struct Found
    {
        bool found = false;
        QString fileName;
        QUuid md5;
        // Whether md5 was taken from the file now.
        bool hashed = false;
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

    // On a file thread: the entry's file when it is there; else, when it may
    // be elsewhere, the first candidate of its hash whose file is there, else
    // the first of its file's name, else that name in folder (the picture's,
    // taken on the GUI thread; the working folder when empty). A relative
    // name is taken from that folder too. A file found is hashed when it has
    // no hash yet (a candidate's counts).
    static Found locate(const QString &fileName, const QUuid &md5, bool elsewhere, const QList<Candidate> &candidates,
                        const QString &folder = QString());
};

#endif // ENTRYLOCATOR_H
