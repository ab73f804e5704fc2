#ifndef NOTEPRESET_H
#define NOTEPRESET_H

#include "app/files/boundedreader.h"
#include "interfaces/presetinterface.h"

#include <QDataStream>
#include <QString>
#include <QVector>

// A preset participant with a record of every kind of field a panel writes:
// version 1, a string, a float (whose size shows the stream version) and a
// counted list. It reads into locals and keeps its state unless the whole
// record was read. With `failWriting` its write fails as a full disk would.
class NotePreset : public PresetInterface
{
public:
    explicit NotePreset(quint32 recordId, const QString &noteText = QString(), float noteLevel = 0.0f,
                        const QVector<quint32> &noteValues = {})
        : recordId(recordId)
        , text(noteText)
        , level(noteLevel)
        , values(noteValues)
    {
    }

    void presetSave(QDataStream *stream) override
    {
        *stream << recordId << quint32(1) << text << level << values;
        if (failWriting)
            stream->setStatus(QDataStream::WriteFailed);
    }

    void presetLoad(QDataStream *stream) override
    {
        ++loads;
        quint32 version = 0;
        QString readText;
        float readLevel = 0.0f;
        QVector<quint32> readValues;
        *stream >> version >> readText >> readLevel;
        if (stream->status() != QDataStream::Ok || !BoundedReader::read(*stream, readValues, "note values"))
            return;
        text = readText;
        level = readLevel;
        values = readValues;
    }

    quint32 id() const override { return recordId; }

    bool operator==(const NotePreset &other) const
    {
        return text == other.text && level == other.level && values == other.values;
    }

    quint32 recordId;
    QString text;
    float level;
    QVector<quint32> values;
    bool failWriting = false;
    int loads = 0;
};

// The four letters of a record id as the big-endian number it is stored as.
constexpr quint32 recordId(const char (&letters)[5])
{
    return quint32(quint8(letters[0])) << 24 | quint32(quint8(letters[1])) << 16 | quint32(quint8(letters[2])) << 8
        | quint32(quint8(letters[3]));
}

#endif // NOTEPRESET_H
