#ifndef PICTUREFILE_H
#define PICTUREFILE_H

#include <QList>
#include <QString>

#include <functional>

class PictureInterface;

// The picture file ".qnk" as a container: the participants write and read
// their own records in it. Written as INI (group "qnk", "version" 1, then the
// participants' groups); read as INI, or as the older "QNKP" stream.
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

    // Writes every participant's groups into a temporary file that replaces
    // the picture only once complete; false (and a warning) when the picture
    // could not be written, the previous file then left as it was.
    static bool save(const QString &path, const QList<PictureInterface *> &participants);
    // Reads the picture with the file's folder as working folder (restored on
    // return); startPicture runs once the file is known to be a picture,
    // before the participants read.
    static Result load(const QString &path, const QList<PictureInterface *> &participants,
                       const std::function<void()> &startPicture);

    // The stream form's magic "QNKP" and the newest version it may have.
    static constexpr quint32 StreamMagic = 0x514E4B50;
    static constexpr quint32 StreamVersion = 2;
    static constexpr int Passes = 4;

private:
    static Result loadStream(const QString &fileName, const QList<PictureInterface *> &participants,
                             const std::function<void()> &startPicture);
};

#endif // PICTUREFILE_H
