/*
 * Writes and reads picture files by handing a QSettings or QDataStream to each PictureInterface
 * participant in list order. Saving builds an INI file in a temporary folder and copies it into
 * place through QSaveFile. Loading switches the working folder to the file's folder while it runs.
 * It tries the INI form first, which needs a "qnk" group, and falls back to a binary stream of
 * records, each starting with a participant id. startPicture runs only once a form is recognised,
 * which separates Rejected (nothing changed) from Damaged (new picture begun).
 */
#include "picturefile.h"

#include "app/settingsformat.h"
#include "interfaces/pictureinterface.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// Puts the working folder back however a load ends.
class WorkingFolder
{
public:
    WorkingFolder()
        : mPrevious(QDir::currentPath())
    {
    }
    // Created at the top of load(), it restores the folder on each of load()'s returns, including
    // those through loadStream.
    ~WorkingFolder() { QDir::setCurrent(mPrevious); }

private:
    QString mPrevious;
};

} // namespace

bool PictureFile::save(const QString &path, const QList<PictureInterface *> &participants)
{
    // QSettings writes its own file: it writes a private copy first, which then
    // replaces the picture in one step.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        qWarning().noquote() << QStringLiteral("Picture \"%1\" not saved: no temporary folder").arg(path);
        return false;
    }
    const QString draft = scratch.filePath(QStringLiteral("picture.qnk"));
    {
        QSettings settings(draft, QSettings::IniFormat);
        settings.clear();
        settings.beginGroup(QStringLiteral("qnk"));
        // load() checks only that the "qnk" group exists; the version value is not read back.
        settings.setValue(QStringLiteral("version"), 1);
        settings.endGroup();
        for (PictureInterface *participant : participants)
            participant->pictureSave(&settings);
        // Forces the write now, so status() reports errors before the draft is copied.
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            qWarning().noquote()
                << QStringLiteral("Picture \"%1\" not saved: its records could not be written").arg(path);
            return false;
        }
    }
    QFile written(draft);
    QSaveFile file(path);
    // Any failed step skips commit(), and an uncommitted QSaveFile discards its temporary copy, so
    // path keeps its previous contents.
    if (!written.open(QIODevice::ReadOnly) || !file.open(QIODevice::WriteOnly)
        || file.write(written.readAll()) != written.size() || !file.commit()) {
        qWarning().noquote() << QStringLiteral("Picture \"%1\" not saved: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

PictureFile::Result PictureFile::load(const QString &path, const QList<PictureInterface *> &participants,
                                      const std::function<void()> &startPicture)
{
    const QFileInfo info(path);
    const WorkingFolder workingFolder;
    // Participants that open relative names then find them beside the picture.
    if (!info.absoluteDir().exists() || !QDir::setCurrent(info.absolutePath())) {
        qWarning().noquote() << QStringLiteral("Picture \"%1\" not loaded: its folder is missing").arg(path);
        return Result::Rejected;
    }
    const QString fileName = info.fileName();
    // fileName is relative and resolves against the working folder just set.
    if (!QFileInfo(fileName).isFile()) {
        qDebug().noquote() << "Couldn't open painting for reading" << path;
        return Result::Rejected;
    }
    {
        // Read by our own INI reader: typed values are decoded only where a
        // damaged one cannot make the program allocate without bound.
        QSettings settings(fileName, SettingsFormat::format());
        // A stream-form file yields no "qnk" group, so it falls through to loadStream once these
        // settings are closed.
        if (settings.status() == QSettings::NoError && settings.childGroups().contains(QStringLiteral("qnk"))) {
            startPicture();
            // Each participant is called Passes times; every participant sees phase 0 before any
            // sees phase 1.
            for (int phase = 0; phase < Passes; ++phase) {
                for (PictureInterface *participant : participants)
                    participant->pictureLoad(&settings, phase);
            }
            return Result::Loaded;
        }
    }
    return loadStream(fileName, participants, startPicture);
}

PictureFile::Result PictureFile::loadStream(const QString &fileName, const QList<PictureInterface *> &participants,
                                            const std::function<void()> &startPicture)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "Couldn't open painting for reading" << fileName;
        return Result::Rejected;
    }
    QDataStream in(&file);
    quint32 magic = 0;
    quint32 version = 0;
    in >> magic;
    // A missing header is rejected before startPicture, so the current picture stays.
    if (in.status() != QDataStream::Ok || magic != StreamMagic) {
        qWarning().noquote() << "LOAD: Header not found" << fileName;
        return Result::Rejected;
    }
    in >> version;
    // Versions 0 to StreamVersion are accepted; newer ones are rejected unread.
    if (in.status() != QDataStream::Ok || version > StreamVersion) {
        qWarning().noquote() << "LOAD: Unknown version" << fileName;
        return Result::Rejected;
    }
    // Fixes the encoding of Qt types within the records, independent of the Qt version that reads
    // them.
    in.setVersion(QDataStream::Qt_4_0);
    startPicture();
    // Each record is an id followed by its reader's data, read until the file ends.
    while (!in.atEnd()) {
        quint32 id = 0;
        in >> id;
        PictureInterface *reader = nullptr;
        for (PictureInterface *participant : participants) {
            if (participant->id() == id) {
                reader = participant;
                break;
            }
        }
        // Chunks carry no length: past an unknown one nothing can be read.
        if (!reader) {
            qWarning().noquote()
                << QStringLiteral("LOAD: no reader for record %1 in %2").arg(id, 8, 16, QLatin1Char('0')).arg(fileName);
            return Result::Damaged;
        }
        // The reader must consume exactly its own record, leaving the stream at the next id.
        reader->pictureLoad(&in);
        if (in.status() != QDataStream::Ok) {
            qWarning().noquote()
                << QStringLiteral("LOAD: record %1 of %2 is damaged").arg(id, 8, 16, QLatin1Char('0')).arg(fileName);
            return Result::Damaged;
        }
    }
    return Result::Loaded;
}
