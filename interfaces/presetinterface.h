#ifndef PRESETINTERFACE_H
#define PRESETINTERFACE_H

#include <QtGlobal>
#include <QtPlugin>

class QDataStream;

// A participant of preset files: writes and reads its own record, named by a
// four-letter id read as a big-endian number. Participants are never deleted
// through this interface.
class PresetInterface
{
public:
    // Reads the record; its id has already been read.
    virtual void presetLoad(QDataStream *stream) = 0;
    // Writes the whole record: id, version, payload.
    virtual void presetSave(QDataStream *stream) = 0;
    virtual quint32 id() const = 0;

protected:
    ~PresetInterface() = default;
};

#define PresetInterface_iid "com.dorvex.PresetInterface/1.0"
Q_DECLARE_INTERFACE(PresetInterface, PresetInterface_iid)

#endif // PRESETINTERFACE_H
