#ifndef PICTUREINTERFACE_H
#define PICTUREINTERFACE_H

#include <QtGlobal>
#include <QtPlugin>

class QDataStream;
class QSettings;

// A participant of picture files: writes and reads its own part of a picture.
// The picture file calls every participant in turn; none owns the file.
class PictureInterface
{
public:
    // Reads this participant's groups of an INI picture during one of the
    // passes 0 to 3; a participant acts in the passes it needs.
    virtual void pictureLoad(QSettings *settings, int phase) = 0;
    // Reads one chunk of the older stream form; its id has been read already.
    virtual void pictureLoad(QDataStream *stream) = 0;
    // Writes this participant's groups, leaving the settings at their root.
    virtual void pictureSave(QSettings *settings) = 0;
    // Writes one chunk of the older stream form: id, version, payload.
    virtual void pictureSave(QDataStream *stream) = 0;
    // The four-letter record id read as a big-endian number.
    virtual quint32 id() const = 0;

protected:
    // Participants are never deleted through this interface.
    ~PictureInterface() = default;
};

#define PictureInterface_iid "com.dorvex.qnk.picture/1.0"
Q_DECLARE_INTERFACE(PictureInterface, PictureInterface_iid)

#endif // PICTUREINTERFACE_H
