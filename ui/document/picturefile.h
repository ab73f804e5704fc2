#ifndef PICTUREFILE_H
#define PICTUREFILE_H

#include <QByteArray>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>

class PictureInterface;
class QSettings;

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

    // What was read of a picture file, before any participant saw it. Made
    // on any thread (the tasks' pool), so that no file is touched on the GUI
    // thread; apply() hands it to the participants there.
    struct Reading
    {
        // Rejected, with the reason, when the file is no picture to read.
        Result result = Result::Rejected;
        QString reason;
        // The INI form's values, or the older stream form's bytes.
        QSharedPointer<QSettings> settings;
        QByteArray stream;
        // The values the header says were written, and those present.
        int written = 0;
        int present = 0;
        // What reading left out, as it was logged.
        QStringList warnings;
    };

    // The picture as the text of its file. Given a refusal, a picture the
    // load would refuse (naming more library entries than a picture may) is
    // not composed: the bytes are empty, and the refusal says why, in the
    // user's words; the log names the path.
    static QByteArray compose(const QList<PictureInterface *> &participants, const QString &path = QString(),
                              QString *refusal = nullptr);
    // Writes the picture so that it replaces the file only once it is on the
    // disk whole; false (and a warning, and the reason in error) when it
    // could not be written or would not load again, the previous file then
    // left as it was.
    static bool save(const QString &path, const QList<PictureInterface *> &participants, QString *error = nullptr);
    // The same for the text compose() made, on any thread (the tasks' pool).
    static bool write(const QString &path, const QByteArray &text, QString *error = nullptr);
    // Reads and parses the file: fetch() on the tasks' pool, then apply() on
    // the GUI thread. Stops early, rejected, once the program quits. read, if
    // given, runs once the file's bytes are all read, before they are parsed.
    static Reading fetch(const QString &path, const std::function<void()> &read = nullptr);
    // The same for a picture's bytes, read as the file at path would be.
    static Reading parse(QByteArray bytes, const QString &path);
    // Hands what was read to the participants: startPicture runs once the
    // file is known to be a picture, before they read. Why a file was refused
    // goes to reason.
    static Result apply(const Reading &reading, const QString &path, const QList<PictureInterface *> &participants,
                        const std::function<void()> &startPicture, QString *reason = nullptr);
    // fetch() and apply() in one, on the calling thread.
    static Result load(const QString &path, const QList<PictureInterface *> &participants,
                       const std::function<void()> &startPicture, QString *reason = nullptr);
    // parse() and apply() in one.
    static Result read(const QByteArray &bytes, const QString &path, const QList<PictureInterface *> &participants,
                       const std::function<void()> &startPicture, QString *reason = nullptr);

    // The largest file read as a picture. A picture is text of a few values
    // per shape point, layer and library entry: a large show takes a few
    // megabytes. A larger file is refused by its size before any of it is
    // read, so it neither holds the program nor takes its size in memory.
    static constexpr qint64 MaxFileBytes = qint64(256) * 1024 * 1024;

    // The most texture or brush-image entries a picture may name. A picture
    // names the media its shapes use, a few hundred in a large show; a file
    // naming more is refused before any of it reaches the picture, as
    // matching and showing each entry takes the window's time.
    static constexpr int MaxLibraryEntries = 1024;

    // The stream form's magic "QNKP" and the newest version it may have.
    static constexpr quint32 StreamMagic = 0x514E4B50;
    static constexpr quint32 StreamVersion = 2;
    static constexpr int Passes = 4;

    // What a value costs in memory once parsed (its key, its text, their
    // place in the settings), about, and what each item of a list value
    // costs (a text of its own and its place in the list): a file whose
    // values and items are so short that they would take more than
    // MaxMemoryFactor times its size, and more than MemoryFloorBytes, is
    // refused before it is parsed.
    static constexpr qint64 ValueBytes = 360;
    static constexpr qint64 ListItemBytes = 64;
    static constexpr qint64 MaxMemoryFactor = 8;
    static constexpr qint64 MemoryFloorBytes = qint64(64) * 1024 * 1024;

private:
    static Reading parseSettings(QByteArray bytes, const QString &path);
    static Result readStream(const QByteArray &bytes, const QString &path,
                             const QList<PictureInterface *> &participants, const std::function<void()> &startPicture,
                             QString *reason);
};

#endif // PICTUREFILE_H
