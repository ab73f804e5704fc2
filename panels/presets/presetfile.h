#ifndef PRESETFILE_H
#define PRESETFILE_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

class PresetInterface;

// The preset file: the magic "QNPR" and version 1 as big-endian quint32s,
// then one record per participant, in participant order, in the stream format
// of Qt 4.0 (version 7). A record is its quint32 id and what its participant
// writes after it; records carry no length and the file has no trailer.
class PresetFile
{
public:
    static const quint32 Magic = 0x514E5052;
    static const quint32 Version = 1;
    static const int RecordStreamVersion = 7;

    // The largest file read as a preset: a preset is a few records of some
    // bytes each (a colour, a library entry, settings). A larger file is
    // refused by its size before any of it is read.
    static constexpr qint64 MaxFileBytes = qint64(16) * 1024 * 1024;

    // Writes the records of all participants. The file is replaced only once
    // the whole preset has been written: on failure the old file stays, a
    // warning is logged and false returned with the reason in error.
    static bool save(const QString &path, const QList<PresetInterface *> &participants, QString *error = nullptr);
    // Hands every record to the first participant with its id. A file that is
    // unreadable, foreign, newer or damaged (a record cut short or corrupt)
    // changes nothing: participants that had read a record get back what they
    // held before. Reading stops at a record that no participant reads (one of
    // a plug-in that is not loaded): without a length it can't be skipped, so
    // the records before it are kept and those after it are left out. False,
    // with the reason in error, when nothing was changed.
    static bool load(const QString &path, const QList<PresetInterface *> &participants, QString *error = nullptr);

    // A participant's record as it stands, in the stream format of the file.
    static QByteArray record(PresetInterface *participant);
    // The record id as its four letters, or in hexadecimal when it is none.
    static QString recordName(quint32 id);

private:
    // The participants' records (false, with the reason, when one could not
    // be written), then the file written from them in one piece.
    static bool compose(const QString &path, const QList<PresetInterface *> &participants, QByteArray &bytes,
                        QString *error);
    static bool write(const QString &path, const QByteArray &bytes, QString *error);
    // The file's bytes (false, with the reason, when they can't be had), then
    // handed to the participants.
    static bool fetch(const QString &path, QByteArray &bytes, QString *error);
    static bool apply(const QByteArray &bytes, const QString &path, const QList<PresetInterface *> &participants,
                      QString *error);
};

#endif // PRESETFILE_H
