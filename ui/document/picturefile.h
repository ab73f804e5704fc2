#ifndef PICTUREFILE_H
#define PICTUREFILE_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class PictureInterface;

// The picture file ".qnk" as a container: the participants write and read
// their own records in it. Written as INI: first the group "qnk" ("version"
// 1, and "values", how many values the participants' groups hold), so a
// file cut short is still known as a picture, then the participants'
// groups. Read as INI, or as the older "QNKP" stream.
class PictureFile
{
public:
    enum class Result
    {
        // Read whole.
        Loaded,
        // Refused before anything changed: missing, unreadable or foreign.
        Rejected,
        // Refused after the new picture had started: a record is damaged.
        Damaged
    };

    // The picture as the text of its file.
    static QByteArray compose(const QList<PictureInterface *> &participants);
    // Writes the picture so that it replaces the file only once it is on the
    // disk whole; false (and a warning, and the reason in error) when it
    // could not be written, the previous file then left as it was.
    static bool save(const QString &path, const QList<PictureInterface *> &participants, QString *error = nullptr);
    // Reads the picture with the file's folder as working folder (restored on
    // return); startPicture runs once the file is known to be a picture,
    // before the participants read. Why a file was refused goes to reason.
    static Result load(const QString &path, const QList<PictureInterface *> &participants,
                       const std::function<void()> &startPicture, QString *reason = nullptr);
    // The same for a picture's bytes, read as the file at path would be.
    static Result read(const QByteArray &bytes, const QString &path, const QList<PictureInterface *> &participants,
                       const std::function<void()> &startPicture, QString *reason = nullptr);

    // The largest file read as a picture. A picture is text of a few values
    // per shape point, layer and library entry: a large show takes a few
    // megabytes. A larger file is refused by its size before any of it is
    // read, so it neither holds the program nor takes its size in memory.
    static constexpr qint64 MaxFileBytes = qint64(256) * 1024 * 1024;

    // The stream form's magic "QNKP" and the newest version it may have.
    static constexpr quint32 StreamMagic = 0x514E4B50;
    static constexpr quint32 StreamVersion = 2;
    static constexpr int Passes = 4;

private:
    static Result readSettings(const QByteArray &bytes, const QString &path,
                               const QList<PictureInterface *> &participants, const std::function<void()> &startPicture,
                               QString *reason);
    static Result readStream(const QByteArray &bytes, const QString &path,
                             const QList<PictureInterface *> &participants, const std::function<void()> &startPicture,
                             QString *reason);
};

#endif // PICTUREFILE_H
