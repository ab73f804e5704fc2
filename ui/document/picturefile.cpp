#include "picturefile.h"

#include "app/files/filesaver.h"
#include "app/files/regularfile.h"
#include "app/files/settingsarray.h"
#include "app/files/settingsformat.h"
#include "app/log/warningcollector.h"
#include "app/pooltasks.h"
#include "interfaces/pictureinterface.h"
#include "panels/library/entrylocator.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QSettings>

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

// Why the picture's library groups name more entries than a picture may, in
// the user's words; empty when they do not. The log says so of the file, and
// what became of it ("refused", "not saved").
QString libraryExcess(QSettings &settings, const QString &path, const QString &outcome)
{
    const QList<QPair<QString, QString>> libraries{{QStringLiteral("textures"), tr("textures")},
                                                   {QStringLiteral("brushes"), tr("brush images")}};
    for (const auto &library : libraries) {
        settings.beginGroup(library.first);
        const int entries = SettingsArray::count(settings, QStringLiteral("entries"));
        settings.endGroup();
        if (entries <= PictureFile::MaxLibraryEntries)
            continue;
        qWarning().noquote() << QStringLiteral("Picture \"%1\" %2: %3 entries in \"%4\", more than %5")
                                    .arg(path, outcome)
                                    .arg(entries)
                                    .arg(library.first)
                                    .arg(PictureFile::MaxLibraryEntries);
        return tr("it names %1 %2, far more than any show uses (a picture may name %3)")
            .arg(entries)
            .arg(library.second)
            .arg(PictureFile::MaxLibraryEntries);
    }
    return QString();
}

// A large file is read in pieces of this size.
const qint64 ReadPieceBytes = 4 * 1024 * 1024;

} // namespace

QByteArray PictureFile::compose(const QList<PictureInterface *> &participants, const QString &path, QString *refusal)
{
    // The participants write into settings held in memory; the text is made
    // from them in one piece, so nothing reaches the disk half written. The
    // header comes first: a file cut short is still known as a picture.
    // It names how many values follow, so a reader knows when some are gone.
    QScopedPointer<QSettings> settings(SettingsFormat::unstored());
    for (PictureInterface *participant : participants)
        participant->pictureSave(settings.data());
    // What the load would refuse is not written.
    const QString excess = refusal ? libraryExcess(*settings, path, QStringLiteral("not saved")) : QString();
    if (!excess.isEmpty()) {
        *refusal = tr("%1, so it would not load again").arg(excess);
        return QByteArray();
    }
    QScopedPointer<QSettings> header(SettingsFormat::unstored());
    header->setValue(HeaderGroup + QStringLiteral("/version"), 1);
    header->setValue(HeaderGroup + ValuesKey, settings->allKeys().size());
    const QByteArray records = SettingsFormat::compose(*settings);
    return SettingsFormat::compose(*header) + (records.isEmpty() ? QByteArray() : '\n' + records);
}

bool PictureFile::save(const QString &path, const QList<PictureInterface *> &participants, QString *error)
{
    QString refusal;
    const QByteArray text = compose(participants, path, &refusal);
    if (refusal.isEmpty())
        return write(path, text, error);
    if (error)
        *error = refusal;
    return false;
}

bool PictureFile::write(const QString &path, const QByteArray &text, QString *error)
{
    QString reason;
    if (FileSaver::save(path, text, &reason))
        return true;
    qWarning().noquote() << QStringLiteral("Picture \"%1\" not saved: %2").arg(path, reason);
    if (error)
        *error = reason;
    return false;
}

PictureFile::Reading PictureFile::fetch(const QString &path, const std::function<void()> &read)
{
    Reading reading;
    const QFileInfo info(path);
    if (!info.absoluteDir().exists()) {
        qWarning().noquote() << QStringLiteral("Picture \"%1\" not loaded: its folder is missing").arg(path);
        reading.reason = tr("its folder is missing");
        return reading;
    }
    QFile file(path);
    QString why;
    if (!RegularFile::open(file, &why)) {
        qDebug().noquote() << "Couldn't open painting for reading" << path << why;
        reading.reason = info.exists() ? tr("it can't be opened: %1").arg(why) : tr("there is no such file");
        return reading;
    }
    // The size of the file just opened, not of what the name may lead to by now.
    const qint64 size = file.size();
    if (size > MaxFileBytes) {
        qWarning().noquote() << QStringLiteral(
                                    "Picture \"%1\" not loaded: %2 bytes, more than the %3 a picture may take")
                                    .arg(path)
                                    .arg(size)
                                    .arg(MaxFileBytes);
        reading.reason = tr("it takes more than %1 MiB, far more than any picture, so it is not read")
                             .arg(MaxFileBytes / (1024 * 1024));
        return reading;
    }
    // In pieces, so that a quit stops a long read between two.
    QByteArray bytes;
    bytes.reserve(int(size));
    while (!file.atEnd() && bytes.size() <= MaxFileBytes && file.error() == QFileDevice::NoError) {
        if (PoolTasks::stopping()) {
            reading.reason = tr("the program quit while it was read");
            return reading;
        }
        bytes += file.read(ReadPieceBytes);
    }
    if (file.error() != QFileDevice::NoError || bytes.size() > MaxFileBytes) {
        const QString error =
            file.error() != QFileDevice::NoError ? file.errorString() : tr("it grew while it was read");
        qWarning().noquote() << QStringLiteral("Picture \"%1\" not loaded: %2").arg(path, error);
        reading.reason = tr("it can't be read: %1").arg(error);
        return reading;
    }
    file.close();
    if (read)
        read();
    return parse(std::move(bytes), path);
}

PictureFile::Reading PictureFile::parse(QByteArray bytes, const QString &path)
{
    QDataStream magic(bytes);
    quint32 first = 0;
    magic >> first;
    if (first != StreamMagic)
        return parseSettings(std::move(bytes), path);
    Reading reading;
    reading.result = Result::Loaded;
    reading.stream = bytes;
    return reading;
}

PictureFile::Result PictureFile::apply(const Reading &reading, const QString &path,
                                       const QList<PictureInterface *> &participants,
                                       const std::function<void()> &startPicture, QString *reason)
{
    if (reading.result != Result::Loaded)
        return refused(reading.result, reason, reading.reason);
    // The media a picture names are looked for beside it.
    const EntryLocator::PictureFolder folder(path);
    if (!reading.settings)
        return readStream(reading.stream, path, participants, startPicture, reason);
    // What is there is read; the warning tells the user that some is gone.
    if (reading.present < reading.written)
        qWarning().noquote() << tr("The file holds %1 of the %2 values it was saved with: it is damaged or was "
                                   "cut short")
                                    .arg(reading.present)
                                    .arg(reading.written);
    startPicture();
    for (int phase = 0; phase < Passes; ++phase) {
        for (PictureInterface *participant : participants)
            participant->pictureLoad(reading.settings.data(), phase);
    }
    return Result::Loaded;
}

PictureFile::Result PictureFile::load(const QString &path, const QList<PictureInterface *> &participants,
                                      const std::function<void()> &startPicture, QString *reason)
{
    return apply(fetch(path), path, participants, startPicture, reason);
}

PictureFile::Result PictureFile::read(const QByteArray &bytes, const QString &path,
                                      const QList<PictureInterface *> &participants,
                                      const std::function<void()> &startPicture, QString *reason)
{
    return apply(parse(bytes, path), path, participants, startPicture, reason);
}

PictureFile::Reading PictureFile::parseSettings(QByteArray bytes, const QString &path)
{
    Reading reading;
    // Every value, and every item of a list, costs about the same in memory
    // however short its text: a file of many short lines or list items is
    // refused before it takes many times its size.
    const SettingsFormat::Count count = SettingsFormat::count(bytes);
    const qint64 memory = count.lines * ValueBytes + count.listItems * ListItemBytes;
    if (memory > qMax(MaxMemoryFactor * bytes.size(), MemoryFloorBytes)) {
        qWarning().noquote() << QStringLiteral("Picture \"%1\" refused: %2 lines and %3 list items in %4 bytes")
                                    .arg(path)
                                    .arg(count.lines)
                                    .arg(count.listItems)
                                    .arg(bytes.size());
        reading.reason = tr("its %1 lines and %2 list items are too many for its size: read, they would take %3 "
                            "MiB of memory")
                             .arg(count.lines)
                             .arg(count.listItems)
                             .arg(memory / (1024 * 1024));
        return reading;
    }
    // Read by our own INI reader: typed values are decoded only where a
    // damaged one cannot make the program allocate without bound.
    QSettings::SettingsMap map;
    QString error;
    const WarningCollector leftOut;
    if (!SettingsFormat::parse(bytes, map, &error)) {
        qWarning().noquote() << QStringLiteral("Picture \"%1\" refused: %2").arg(path, error);
        // A file with the header's section is a picture that was damaged;
        // any other text is no picture at all.
        reading.reason = hasHeaderLine(bytes) ? tr("it is damaged: %1").arg(error) : notAPicture();
        return reading;
    }
    bytes = QByteArray();
    const QString headerPrefix = HeaderGroup + QLatin1Char('/');
    reading.written = map.value(HeaderGroup + ValuesKey, 0).toInt();
    bool header = false;
    bool records = false;
    // Each value moves from the map into the settings, so that the values
    // are held once, not twice, at any time.
    reading.settings.reset(SettingsFormat::unstored());
    for (auto entry = map.begin(); entry != map.end(); entry = map.erase(entry)) {
        const QString &key = entry.key();
        const int slash = key.indexOf(QLatin1Char('/'));
        if (key.startsWith(headerPrefix)) {
            header = true;
        } else {
            ++reading.present;
            records = records || (slash > 0 && RecordGroups.contains(key.left(slash)));
        }
        reading.settings->setValue(key, entry.value());
    }
    const QString excess = header ? libraryExcess(*reading.settings, path, QStringLiteral("refused")) : QString();
    if (!excess.isEmpty()) {
        reading.reason = tr("%1, so it is not read").arg(excess);
        reading.settings.reset();
        return reading;
    }
    if (!header) {
        qWarning().noquote() << "LOAD: Header not found" << path;
        reading.settings.reset();
        // The header is written first: records without it are what is left
        // of a picture cut short.
        reading.reason = records ? tr("it is damaged: it holds picture records but not the [qnk] section that "
                                      "starts a picture, so it was probably cut short")
                                 : notAPicture();
        return reading;
    }
    // The settings never reach a file: the write they ask for after a change
    // is settled here, so that their first use or their end on the GUI
    // thread does not try it. Read on the tasks' pool, used on the GUI thread.
    QCoreApplication::removePostedEvents(reading.settings.data(), QEvent::UpdateRequest);
    reading.settings->sync();
    if (QCoreApplication::instance())
        reading.settings->moveToThread(QCoreApplication::instance()->thread());
    reading.warnings = leftOut.warnings();
    reading.result = Result::Loaded;
    return reading;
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
