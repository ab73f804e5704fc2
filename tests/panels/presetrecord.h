#ifndef PRESETRECORD_H
#define PRESETRECORD_H

#include "interfaces/presetinterface.h"

#include <QByteArray>
#include <QDataStream>
#include <QtTest>

// A participant's record as the preset file carries it: big-endian, stream
// version 7.
inline QByteArray savedRecord(PresetInterface &participant)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(7);
    participant.presetSave(&stream);
    return bytes;
}

// Hands the record to its participant as the preset reader does: the id is
// read first and must be the participant's.
inline void loadRecord(PresetInterface &participant, const QByteArray &bytes)
{
    QDataStream stream(bytes);
    stream.setVersion(7);
    quint32 id = 0;
    stream >> id;
    QCOMPARE(id, participant.id());
    participant.presetLoad(&stream);
}

#endif // PRESETRECORD_H
