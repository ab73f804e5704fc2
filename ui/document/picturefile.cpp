#include "picturefile.h"

#include "app/files/filesaver.h"
#include "app/files/regularfile.h"
#include "app/files/settingsformat.h"
#include "interfaces/pictureinterface.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QSettings>

#include <algorithm>

namespace {

const QString HeaderGroup = QStringLiteral("qnk");
// The header's count of the values the participants wrote.
const QString ValuesKey = QStringLiteral("/values");
// The groups the program's own participants write.
const QStringList RecordGroups{QStringLiteral("brushes"), QStringLiteral("gradients"), QStringLiteral("layer-tree"),
                               QStringLiteral("textures")};

QString tr(const char *text)
{
    return QCoreApplication::translate("PictureFile", text);
}

QString notAPicture()
{
    return tr("it has no [qnk] section, so it is no picture");
}

// Whether a line of the text opens the header's section.
bool hasHeaderLine(const QByteArray &bytes)
{
    static const QRegularExpression header(QStringLiteral("^[ \\t]*\\[") + HeaderGroup + QStringLiteral("\\]"),
                                           QRegularExpression::MultilineOption);
    return header.match(QString::fromLatin1(bytes)).hasMatch();
}

PictureFile::Result refused(PictureFile::Result result, QString *reason, const QString &why)
{
    if (reason)
        *reason = why;
    return result;
}

// Puts the working folder back however a load ends.
class WorkingFolder
{
public:
    WorkingFolder()
        : mPrevious(QDir::currentPath())
    {
    }
    ~WorkingFolder() { QDir::setCurrent(mPrevious); }

private:
    QString mPrevious;
};

} // namespace

QByteArray PictureFile::compose(const QList<PictureInterface *> &participants)
{
    // The participants write into settings held in memory; the text is made
    // from them in one piece, so nothing reaches the disk half written. The
    // header comes first: a file cut short is still known as a picture.
    // It names how many values follow, so a reader knows when some are gone.
    QScopedPointer<QSettings> settings(SettingsFormat::unstored());
    for (PictureInterface *participant : participants)
        participant->pictureSave(settings.data());
    QScopedPointer<QSettings> header(SettingsFormat::unstored());
    header->setValue(HeaderGroup + QStringLiteral("/version"), 1);
    header->setValue(HeaderGroup + ValuesKey, settings->allKeys().size());
    const QByteArray records = SettingsFormat::compose(*settings);
    return SettingsFormat::compose(*header) + (records.isEmpty() ? QByteArray() : '\n' + records);
}

bool PictureFile::save(const QString &path, const QList<PictureInterface *> &participants, QString *error)
{
    QString reason;
    if (FileSaver::save(path, compose(participants), &reason))
        return true;
    qWarning().noquote() << QStringLiteral("Picture \"%1\" not saved: %2").arg(path, reason);
    if (error)
        *error = reason;
    return false;
}

PictureFile::Result PictureFile::load(const QString &path, const QList<PictureInterface *> &participants,
                                      const std::function<void()> &startPicture, QString *reason)
{
    const QFileInfo info(path);
    if (!info.absoluteDir().exists()) {
        qWarning().noquote() << QStringLiteral("Picture \"%1\" not loaded: its folder is missing").arg(path);
        return refused(Result::Rejected, reason, tr("its folder is missing"));
    }
    QFile file(path);
    QString why;
    if (!RegularFile::open(file, &why)) {
        qDebug().noquote() << "Couldn't open painting for reading" << path << why;
        return refused(Result::Rejected, reason,
                       info.exists() ? tr("it can't be opened: %1").arg(why) : tr("there is no such file"));
    }
    // The size of the file just opened, not of what the name may lead to by now.
    const qint64 size = file.size();
    if (size > MaxFileBytes) {
        qWarning().noquote() << QStringLiteral(
                                    "Picture \"%1\" not loaded: %2 bytes, more than the %3 a picture may take")
                                    .arg(path)
                                    .arg(size)
                                    .arg(MaxFileBytes);
        return refused(Result::Rejected, reason,
                       tr("it takes more than %1 MiB, far more than any picture, so it is not read")
                           .arg(MaxFileBytes / (1024 * 1024)));
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        qWarning().noquote() << QStringLiteral("Picture \"%1\" not loaded: %2").arg(path, file.errorString());
        return refused(Result::Rejected, reason, tr("it can't be read: %1").arg(file.errorString()));
    }
    return read(bytes, path, participants, startPicture, reason);
}

PictureFile::Result PictureFile::read(const QByteArray &bytes, const QString &path,
                                      const QList<PictureInterface *> &participants,
                                      const std::function<void()> &startPicture, QString *reason)
{
    const WorkingFolder workingFolder;
    if (!QDir::setCurrent(QFileInfo(path).absolutePath())) {
        qWarning().noquote() << QStringLiteral("Picture \"%1\" not loaded: its folder is missing").arg(path);
        return refused(Result::Rejected, reason, tr("its folder is missing"));
    }
    QDataStream magic(bytes);
    quint32 first = 0;
    magic >> first;
    if (first == StreamMagic)
        return readStream(bytes, path, participants, startPicture, reason);
    return readSettings(bytes, path, participants, startPicture, reason);
}

PictureFile::Result PictureFile::readSettings(const QByteArray &bytes, const QString &path,
                                              const QList<PictureInterface *> &participants,
                                              const std::function<void()> &startPicture, QString *reason)
{
    // Read by our own INI reader: typed values are decoded only where a
    // damaged one cannot make the program allocate without bound.
    QSettings::SettingsMap map;
    QString error;
    if (!SettingsFormat::parse(bytes, map, &error)) {
        qWarning().noquote() << QStringLiteral("Picture \"%1\" refused: %2").arg(path, error);
        // A file with the header's section is a picture that was damaged;
        // any other text is no picture at all.
        return refused(Result::Rejected, reason,
                       hasHeaderLine(bytes) ? tr("it is damaged: %1").arg(error) : notAPicture());
    }
    QScopedPointer<QSettings> settings(SettingsFormat::unstored());
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
        settings->setValue(entry.key(), entry.value());
    const QStringList groups = settings->childGroups();
    if (!groups.contains(HeaderGroup)) {
        qWarning().noquote() << "LOAD: Header not found" << path;
        // The header is written first: records without it are what is left
        // of a picture cut short.
        const bool records = std::any_of(groups.cbegin(), groups.cend(),
                                         [](const QString &group) { return RecordGroups.contains(group); });
        return refused(Result::Rejected, reason,
                       records ? tr("it is damaged: it holds picture records but not the [qnk] section that "
                                    "starts a picture, so it was probably cut short")
                               : notAPicture());
    }
    // What is there is read; the warning tells the user that some is gone.
    const int written = settings->value(HeaderGroup + ValuesKey, 0).toInt();
    const QStringList keys = settings->allKeys();
    const int present = int(std::count_if(keys.cbegin(), keys.cend(), [](const QString &key) {
        return !key.startsWith(HeaderGroup + QLatin1Char('/'));
    }));
    if (present < written)
        qWarning().noquote() << tr("The file holds %1 of the %2 values it was saved with: it is damaged or was "
                                   "cut short")
                                    .arg(present)
                                    .arg(written);
    startPicture();
    for (int phase = 0; phase < Passes; ++phase) {
        for (PictureInterface *participant : participants)
            participant->pictureLoad(settings.data(), phase);
    }
    return Result::Loaded;
}

PictureFile::Result PictureFile::readStream(const QByteArray &bytes, const QString &path,
                                            const QList<PictureInterface *> &participants,
                                            const std::function<void()> &startPicture, QString *reason)
{
    QDataStream in(bytes);
    quint32 magic = 0;
    quint32 version = 0;
    in >> magic >> version;
    if (in.status() != QDataStream::Ok || version > StreamVersion) {
        qWarning().noquote() << "LOAD: Unknown version" << path;
        return refused(Result::Rejected, reason, tr("it was written by a newer version (%1)").arg(version));
    }
    in.setVersion(QDataStream::Qt_4_0);
    startPicture();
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
        const QString record = QStringLiteral("%1").arg(id, 8, 16, QLatin1Char('0'));
        // Chunks carry no length: past an unknown one nothing can be read.
        if (!reader) {
            qWarning().noquote() << QStringLiteral("LOAD: no reader for record %1 in %2").arg(record, path);
            return refused(Result::Damaged, reason, tr("no part of the program reads its record %1").arg(record));
        }
        reader->pictureLoad(&in);
        if (in.status() != QDataStream::Ok) {
            qWarning().noquote() << QStringLiteral("LOAD: record %1 of %2 is damaged").arg(record, path);
            return refused(Result::Damaged, reason, tr("its record %1 is damaged").arg(record));
        }
    }
    return Result::Loaded;
}
