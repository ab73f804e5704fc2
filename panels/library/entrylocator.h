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

    // On a file thread: the entry's file when it is there; else, when it may
    // be elsewhere, the first candidate of its hash whose file is there, else
    // the first of its file's name, else that name in the working folder. A
    // file found is hashed when it has no hash yet (a candidate's counts).
    static Found locate(const QString &fileName, const QUuid &md5, bool elsewhere, const QList<Candidate> &candidates);
};

#endif // ENTRYLOCATOR_H
