/*
 * Splits a fuzz input into its selector byte and its record. The record goes either to a stream
 * reader directly or, once written to a temporary INI file, to a settings reader. Seeds are built
 * in the same layout from what writers produce. read and both seed builders call ensureApplication
 * first, and each INI record gets a file name of its own that is removed once it has been read.
 */
#include "recordfuzz.h"

#include "app/app.h"
#include "app/files/settingsformat.h"
#include "testenvironment.h"

#include <QDataStream>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>

void RecordFuzz::read(const uint8_t *data, size_t size, const StreamReader &stream, const SettingsReader &settings)
{
    ensureApplication();
    // An empty input gives an empty record with selector 0, so it goes to the stream reader with
    // nothing to read.
    const QByteArray record =
        size > 0 ? QByteArray(reinterpret_cast<const char *>(data) + 1, int(size - 1)) : QByteArray();
    if ((selector(data, size) & 1) == 0) {
        QDataStream in(record);
        in.setVersion(QDataStream::Qt_5_5);
        stream(in);
        return;
    }
    const QString fileName = nextFileName();
    {
        QFile file(fileName);
        // If the file cannot be created, the settings reader is not called at all.
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(record);
    }
    {
        // The QSettings lives in its own block, so it is destroyed before the file is removed.
        QSettings in(fileName, SettingsFormat::format());
        settings(in);
    }
    QFile::remove(fileName);
}

std::vector<uint8_t> RecordFuzz::streamSeed(uint8_t selector, const StreamWriter &write)
{
    ensureApplication();
    QByteArray record;
    QDataStream out(&record, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_5);
    write(out);
    return seed(selector & ~1, record);
}

std::vector<uint8_t> RecordFuzz::settingsSeed(uint8_t selector, const SettingsWriter &write)
{
    ensureApplication();
    const QString fileName = nextFileName();
    {
        // Destroying the writer's QSettings at the end of the block writes the file before it is
        // read back.
        QSettings out(fileName, QSettings::IniFormat);
        write(out);
    }
    QFile file(fileName);
    file.open(QIODevice::ReadOnly);
    const QByteArray record = file.readAll();
    file.remove();
    return seed(selector | 1, record);
}

void RecordFuzz::ensureApplication()
{
    // Set up once per process; later calls return at once. The environment and the application
    // object are never deleted.
    static TestEnvironment *environment = nullptr;
    if (environment)
        return;
    environment = new TestEnvironment();
    // The arguments are static so they stay valid after this call returns, for as long as the
    // application object lives.
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    // The offscreen platform is chosen before the application object exists, so no display is
    // needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new App(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

QString RecordFuzz::nextFileName()
{
    // A new name each time: QSettings keeps what it parsed of a file by name.
    static QTemporaryDir dir;
    static int count = 0;
    // Names run record1.ini, record2.ini and so on, in a directory that is removed when the
    // process ends.
    return dir.filePath(QStringLiteral("record%1.ini").arg(++count));
}

std::vector<uint8_t> RecordFuzz::seed(uint8_t selector, const QByteArray &record)
{
    // The selector fills the whole vector and the record then overwrites all but the first byte; a
    // 3-byte record gives 4 bytes.
    std::vector<uint8_t> input(size_t(record.size()) + 1, selector);
    std::copy(record.cbegin(), record.cend(), input.begin() + 1);
    return input;
}
