/*
 * Writes and reads preset files. save builds the whole file in memory through compose and only
 * then hands it to write; load gets the capped bytes through fetch before apply parses them. Each
 * participant writes its own id and payload in presetSave, and reads the payload in presetLoad
 * once apply has read the id. apply snapshots each participant through record before it reads, so
 * a damaged file can be rolled back. Failures go through fail, which fills the optional error and
 * yields false.
 */
#include "presetfile.h"

#include "app/files/filesaver.h"
#include "app/files/regularfile.h"
#include "interfaces/presetinterface.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QFile>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PresetFile", text);
}

// Returns false so a failing step can end a return expression in one line; error may be null, and
// then only the false tells of the failure.
bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// The first participant with the id wins; later ones with the same id never get a record.
PresetInterface *participantFor(const QList<PresetInterface *> &participants, quint32 id)
{
    for (PresetInterface *participant : participants) {
        if (participant->id() == id)
            return participant;
    }
    return nullptr;
}

bool notSaved(const QString &path, const QString &reason, QString *error)
{
    qWarning().noquote() << QStringLiteral("Preset %1 not saved: %2").arg(path, reason);
    return fail(error, tr("It could not be written: %1. The file as it was is kept.").arg(reason));
}

// The snapshot begins with the id that presetSave wrote, so it is read past before presetLoad
// takes the rest, as apply does for the file.
void restoreRecord(PresetInterface *participant, const QByteArray &bytes)
{
    QDataStream in(bytes);
    in.setVersion(PresetFile::RecordStreamVersion);
    quint32 id = 0;
    in >> id;
    participant->presetLoad(&in);
}

} // namespace

bool PresetFile::save(const QString &path, const QList<PresetInterface *> &participants, QString *error)
{
    QByteArray bytes;
    // write runs only when compose succeeded, so a failed record leaves the file untouched.
    return compose(path, participants, bytes, error) && write(path, bytes, error);
}

bool PresetFile::compose(const QString &path, const QList<PresetInterface *> &participants, QByteArray &bytes,
                         QString *error)
{
    // The whole preset is made in memory first, so that the file is written
    // in one piece or not at all.
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << Magic << Version;
    out.setVersion(RecordStreamVersion);
    for (PresetInterface *participant : participants)
        participant->presetSave(&out);
    // One check after all participants: a failure in any record fails the whole save, and notSaved
    // yields the false.
    return out.status() == QDataStream::Ok || notSaved(path, tr("a record could not be written"), error);
}

bool PresetFile::write(const QString &path, const QByteArray &bytes, QString *error)
{
    QString reason;
    return FileSaver::save(path, bytes, &reason) || notSaved(path, reason, error);
}

bool PresetFile::load(const QString &path, const QList<PresetInterface *> &participants, QString *error)
{
    QByteArray bytes;
    return fetch(path, bytes, error) && apply(bytes, path, participants, error);
}

bool PresetFile::fetch(const QString &path, QByteArray &bytes, QString *error)
{
    QFile file(path);
    QString reason;
    if (!RegularFile::open(file, &reason)) {
        qDebug().noquote() << "Couldn't open preset for reading" << path << reason;
        return fail(error, tr("It could not be opened: %1.").arg(reason));
    }
    // One byte past the cap is asked for so an oversized file shows itself: a file of exactly
    // MaxFileBytes reads whole, while one of MaxFileBytes + 1 yields a size above the cap.
    bytes = file.read(MaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        qWarning().noquote() << QStringLiteral("Preset %1 not read: %2").arg(path, file.errorString());
        return fail(error, tr("It could not be read: %1.").arg(file.errorString()));
    }
    if (bytes.size() > MaxFileBytes) {
        qWarning().noquote() << QStringLiteral("Preset %1 not read: more than %2 bytes").arg(path).arg(MaxFileBytes);
        bytes.clear();
        return fail(error,
                    tr("It takes more than %1 MiB, far more than any preset.").arg(MaxFileBytes / (1024 * 1024)));
    }
    return true;
}

bool PresetFile::apply(const QByteArray &bytes, const QString &path, const QList<PresetInterface *> &participants,
                       QString *error)
{
    QDataStream in(bytes);
    quint32 magic = 0;
    quint32 version = 0;
    in >> magic >> version;
    if (in.status() != QDataStream::Ok || magic != Magic) {
        qWarning().noquote() << "LOAD: Header not found" << path;
        return fail(error, tr("It is not a preset file."));
    }
    // Only a newer version is refused; older and equal ones are read.
    if (version > Version) {
        qWarning().noquote() << "LOAD: Unknown version" << version << path;
        return fail(error, tr("It was written by a newer version (%1).").arg(version));
    }
    in.setVersion(RecordStreamVersion);

    QList<QPair<PresetInterface *, QByteArray>> before;
    while (!in.atEnd()) {
        quint32 id = 0;
        in >> id;
        PresetInterface *participant = participantFor(participants, id);
        // A cut-short id leaves the status bad with no participant, so it falls through to the
        // damaged case below rather than stopping here. At this stop the records read so far stay
        // applied and load returns true.
        if (in.status() == QDataStream::Ok && !participant) {
            qWarning().noquote() << QStringLiteral("Preset %1: no participant reads the record \"%2\"; "
                                                   "it and the records after it are left out")
                                        .arg(path, recordName(id));
            break;
        }
        if (participant) {
            // What it holds now, to give it back when a later record is damaged.
            before.append({participant, record(participant)});
            participant->presetLoad(&in);
        }
        if (in.status() != QDataStream::Ok) {
            // Backwards, so a participant read twice gets its first state.
            for (int i = before.size() - 1; i >= 0; --i)
                restoreRecord(before.at(i).first, before.at(i).second);
            const QString where =
                participant ? QStringLiteral("the record \"%1\"").arg(recordName(id)) : QStringLiteral("a record id");
            qWarning().noquote() << QStringLiteral("Damaged preset %1: %2 is cut short or corrupt; nothing was changed")
                                        .arg(path, where);
            return fail(error, tr("It is damaged: %1 is cut short or corrupt. Nothing was changed.").arg(where));
        }
    }
    return true;
}

QByteArray PresetFile::record(PresetInterface *participant)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(RecordStreamVersion);
    participant->presetSave(&out);
    return bytes;
}

QString PresetFile::recordName(quint32 id)
{
    QString name;
    // Works from the most significant byte down, so 0x41424344 gives "ABCD"; a byte outside
    // printable ASCII, as in 0x00000001, gives "0x00000001" instead.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((id >> shift) & 0xff);
        if (c < 0x20 || c > 0x7e)
            return QStringLiteral("0x%1").arg(id, 8, 16, QLatin1Char('0'));
        name += QLatin1Char(c);
    }
    return name;
}
