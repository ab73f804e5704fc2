#ifndef LIBRARYFILE_H
#define LIBRARYFILE_H

#include <QByteArray>
#include <QString>

class QFile;

// A library file of the data folder ("brushes.dat", "gradients.dat"): read
// once at start, written whole at exit. A file that exists but can't be read
// whole is kept as it is and never written over in that run, so what the
// program could not read is not lost.
class LibraryFile
{
public:
    // subject names the library in messages ("brush image", "gradient").
    LibraryFile(const QString &fileName, const QString &subject);

    QString path() const { return mPath; }
    bool exists() const;
    // Opens the file for reading; false, logged and kept when it can't be.
    bool open(QFile &file);
    // The file could be read only up to its entries-th entry: logged and kept.
    void damaged(int entries);
    // Writes the bytes as the whole file; false, logged, when the file is
    // kept or the write failed (the old file then stays whole).
    bool save(const QByteArray &bytes);

private:
    QString mPath;
    QString mSubject;
    bool mKept = false;
};

#endif // LIBRARYFILE_H
