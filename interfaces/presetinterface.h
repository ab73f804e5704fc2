#ifndef PRESETINTERFACE_H
#define PRESETINTERFACE_H

#include <QtGlobal>
#include <QtPlugin>

class QDataStream;

// A participant of preset files: writes and reads its own preset record.
class PresetInterface
{
public:
    // Reads the record; its id has been read already.
    virtual void presetLoad(QDataStream *stream) = 0;
    // Writes the whole record: id, version, payload.
    virtual void presetSave(QDataStream *stream) = 0;
    // The record id; the same as the picture id of a class that is both.
    virtual quint32 id() const = 0;

protected:
    // Participants are never deleted through this interface.
    ~PresetInterface() = default;
};

#define PresetInterface_iid "com.dorvex.PresetInterface/1.0"
Q_DECLARE_INTERFACE(PresetInterface, PresetInterface_iid)

#endif // PRESETINTERFACE_H
