/*
 * Tests PresetFile::save and load with two NotePreset participants, NOTE and PADS, which init
 * resets to a known state before each test. goldenFile holds the exact bytes expected for that
 * state: a magic word and a version word, then each participant's record as id, version and
 * fields, big-endian. The tests check the written bytes and a read back. They also check that
 * failed writes keep the old file and leave no extra file. Empty, foreign, newer, damaged or
 * non-plain files must be refused with a message and leave every participant unchanged. Further
 * tests cover a record that no participant reads and a participant that has no record. Expected
 * warnings are declared with QTest::ignoreMessage, so a warning that fails to appear fails the
 * test.
 */
#include "app/app.h"
#include "filebytes.h"
#include "notepreset.h"
#include "panels/presets/presetfile.h"
#include "pipefile.h"
#include "testenvironment.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

// The preset file: its bytes, reading it back, and what failed writes and
// damaged, foreign or newer files leave behind.
class TestPresetFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void goldenBytes();
    void roundTrip();
    void versionZeroIsRead();
    void failedWriteKeepsOldPreset_data();
    void failedWriteKeepsOldPreset();
    void unwritablePlaceIsReported_data();
    void unwritablePlaceIsReported();
    void refusedFileChangesNothing_data();
    void refusedFileChangesNothing();
    void onlyPlainFileIsRead_data();
    void onlyPlainFileIsRead();
    void damagedPresetChangesNothing_data();
    void damagedPresetChangesNothing();
    void recordOfAbsentParticipantEndsReading_data();
    void recordOfAbsentParticipantEndsReading();
    void missingRecordKeepsParticipant();

private:
    // Every file lives in the temporary directory that init makes afresh for each test.
    QString path(const QString &name) const { return mDir->filePath(name); }
    // Returns the bytes it wrote so callers keep a copy of what is on disk; qFatal stops the run
    // instead of testing against a wrong file.
    QByteArray write(const QByteArray &bytes, const QString &name = QStringLiteral("preset.dat"));
    // The save writes records in this order, which goldenFile follows: NOTE, then PADS.
    QList<PresetInterface *> participants() { return {&mNote, &mPads}; }

    QScopedPointer<QTemporaryDir> mDir;
    NotePreset mNote{recordId("NOTE")};
    NotePreset mPads{recordId("PADS")};
};

namespace {

// The file of the golden state: NOTE "Hi", 0.5, {1, 2}; PADS null, -1, {}.
QByteArray goldenFile()
{
    return QByteArray::fromHex("514E5052"
                               "00000001"
                               // NOTE: id, version, "Hi" in UTF-16, a 4-byte float, a count and its values
                               "4E4F5445"
                               "00000001"
                               "00000004"
                               "00480069"
                               "3F000000"
                               "00000002"
                               "00000001"
                               "00000002"
                               // PADS: id, version, a null string, -1.0f, an empty list
                               "50414453"
                               "00000001"
                               "FFFFFFFF"
                               "BF800000"
                               "00000000");
}

} // namespace

void TestPresetFile::init()
{
    // Resetting deletes the previous QTemporaryDir, which removes its files, so no test sees
    // another's files.
    mDir.reset(new QTemporaryDir);
    mNote = NotePreset(recordId("NOTE"), "Hi", 0.5f, {1, 2});
    // A null string, not an empty one: roundTrip checks that nullness survives a save and load.
    mPads = NotePreset(recordId("PADS"), QString(), -1.0f);
}

QByteArray TestPresetFile::write(const QByteArray &bytes, const QString &name)
{
    if (!writeFileBytes(path(name), bytes))
        qFatal("can't write the test file");
    return bytes;
}

void TestPresetFile::goldenBytes()
{
    QString error;
    QVERIFY(PresetFile::save(path("golden.dat"), participants(), &error));
    QVERIFY(error.isEmpty());
    // Compared as hex so a mismatch prints readably.
    QCOMPARE(fileBytes(path("golden.dat")).toHex(), goldenFile().toHex());
}

void TestPresetFile::roundTrip()
{
    QVERIFY(PresetFile::save(path("a.dat"), participants()));
    // Copies are taken and every field is then changed, so load must restore each one.
    const NotePreset note = mNote;
    const NotePreset pads = mPads;
    mNote = NotePreset(recordId("NOTE"), "changed", 3.0f, {9, 9, 9});
    mPads = NotePreset(recordId("PADS"), "also", 2.0f, {7});

    QVERIFY(PresetFile::load(path("a.dat"), participants()));
    QVERIFY(mNote == note);
    QVERIFY(mPads == pads);
    QVERIFY(mPads.text.isNull());
}

void TestPresetFile::versionZeroIsRead()
{
    QByteArray bytes = goldenFile();
    // Byte 7 is the low byte of the file's version word, as the "version 2" row's log shows.
    bytes[7] = 0;
    write(bytes);
    mNote.text = "before";
    QVERIFY(PresetFile::load(path("preset.dat"), participants()));
    QCOMPARE(mNote.text, QString("Hi"));
}

void TestPresetFile::failedWriteKeepsOldPreset_data()
{
    QTest::addColumn<bool>("firstFails");
    QTest::addColumn<bool>("lastFails");
    QTest::newRow("the first record fails") << true << false;
    QTest::newRow("the last record fails") << false << true;
}

void TestPresetFile::failedWriteKeepsOldPreset()
{
    QFETCH(bool, firstFails);
    QFETCH(bool, lastFails);
    const QByteArray old = write(goldenFile());
    mNote.text = "new";
    // Whether the first or the last record fails, the whole save must fail: the old bytes stay
    // and, with hidden files listed too, no temporary file may be left.
    mNote.failWriting = firstFails;
    mPads.failWriting = lastFails;

    QString error;
    // The expected warning must be declared before the call that logs it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Preset .*preset\\.dat not saved: "));
    QVERIFY(!PresetFile::save(path("preset.dat"), participants(), &error));
    QCOMPARE(error, QString("It could not be written: a record could not be written. The file as it was is kept."));
    QCOMPARE(fileBytes(path("preset.dat")), old);
    QCOMPARE(QDir(mDir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"preset.dat"});
}

void TestPresetFile::unwritablePlaceIsReported_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing folder") << "missing/preset.dat";
    // 300 characters is longer than the 255-byte name limit of common file systems.
    QTest::newRow("name too long for the file system") << QString(300, 'n') + ".dat";
    QTest::newRow("a folder in the way") << "folder.dat";
}

void TestPresetFile::unwritablePlaceIsReported()
{
    QFETCH(QString, name);
    // Made for every row; in the "a folder in the way" row the target path is this folder.
    QVERIFY(QDir(mDir->path()).mkdir("folder.dat"));
    QString error;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Preset .* not saved: .+"));
    QVERIFY(!PresetFile::save(path(name), participants(), &error));
    // The error must carry a real reason from the system, not Qt's "Unknown error" fallback.
    QVERIFY2(error.startsWith("It could not be written: ") && !error.contains("Unknown error"), qPrintable(error));
    QVERIFY(QFileInfo(path("folder.dat")).isDir());
}

void TestPresetFile::refusedFileChangesNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("reason");
    // The empty file and the first 6 bytes are both shorter than the magic and version words;
    // "foreign magic" replaces only the first four bytes.
    QTest::newRow("empty") << QByteArray() << "^LOAD: Header not found"
                           << "not a preset file";
    QTest::newRow("short header") << goldenFile().left(6) << "^LOAD: Header not found"
                                  << "not a preset file";
    QTest::newRow("foreign magic") << QByteArray("QNKP").append(goldenFile().mid(4)) << "^LOAD: Header not found"
                                   << "not a preset file";
    QByteArray newer = goldenFile();
    newer[7] = 2;
    QTest::newRow("version 2") << newer << "^LOAD: Unknown version 2"
                               << "newer version (2)";
}

void TestPresetFile::refusedFileChangesNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, log);
    QFETCH(QString, reason);
    write(bytes);
    mNote.text = "kept";
    const NotePreset note = mNote;

    QString error;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(log));
    QVERIFY(!PresetFile::load(path("preset.dat"), participants(), &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY(mNote == note);
    // The loads counters show that no participant's presetLoad was even called.
    QCOMPARE(mNote.loads + mPads.loads, 0);
}

void TestPresetFile::onlyPlainFileIsRead_data()
{
    // Rows come from a shared helper with the columns kind and plain.
    addInPlaceOfFileRows();
}

// A preset is read on the GUI thread: a pipe would hold it until another
// program writes to it.
void TestPresetFile::onlyPlainFileIsRead()
{
    QFETCH(QString, kind);
    QFETCH(bool, plain);
    write(goldenFile());
    const QString named = makeInPlaceOfFile(kind, path("named.dat"), path("preset.dat"));
    QVERIFY(!named.isEmpty());
    mNote.text = "kept";

    // PipeWatch watches the named path; stop() must return false, which shows that load did not
    // block waiting for a writer.
    PipeWatch pipe(named);
    QString error;
    QCOMPARE(PresetFile::load(named, participants(), &error), plain);
    QVERIFY2(!pipe.stop(), "the preset's opening waited for a writer");
    QCOMPARE(mNote.text, plain ? QString("Hi") : QString("kept"));
    QCOMPARE(error,
             plain ? QString()
                   : QString("It could not be opened: it is not a plain file (a folder, a pipe or a device) and is not "
                             "read."));
}

void TestPresetFile::damagedPresetChangesNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("countRefused");
    const QByteArray golden = goldenFile();
    // Each cut length leaves the file ending inside the field the row name gives. countRefused
    // marks rows where the participant itself also warns that its list count cannot be met.
    QTest::newRow("cut inside the first string") << golden.left(22) << "the record \"NOTE\"" << false;
    QTest::newRow("cut inside the first list") << golden.left(36) << "the record \"NOTE\"" << true;
    QTest::newRow("cut inside the last record") << golden.left(58) << "the record \"PADS\"" << false;
    QTest::newRow("cut inside a record id") << golden.left(42) << "a record id" << false;
    QByteArray count = golden;
    // Raises NOTE's list count far past what the remaining bytes hold.
    count[28] = char(0x7f);
    QTest::newRow("list count beyond the file") << count << "the record \"NOTE\"" << true;
    QByteArray odd = golden;
    // Gives NOTE's string an odd byte length, which UTF-16 cannot have.
    odd[19] = 3;
    QTest::newRow("string of an odd byte length") << odd << "the record \"NOTE\"" << false;
}

void TestPresetFile::damagedPresetChangesNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, where);
    QFETCH(bool, countRefused);
    write(bytes);
    // These values differ from the golden ones, so any partly applied load would show.
    mNote = NotePreset(recordId("NOTE"), "kept", 7.0f, {4});
    mPads = NotePreset(recordId("PADS"), "kept too", 8.0f, {5, 6});
    const NotePreset note = mNote;
    const NotePreset pads = mPads;

    if (countRefused)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Damaged record: note values count"));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Damaged preset .*preset\\.dat: " + QRegularExpression::escape(where)
                                            + " is cut short or corrupt; nothing was changed$"));
    QString error;
    // Reading is all or nothing: even a record that read correctly before the damage, such as
    // NOTE's when PADS is cut, must not be applied.
    QVERIFY(!PresetFile::load(path("preset.dat"), participants(), &error));
    QVERIFY2(error.contains(where), qPrintable(error));
    QVERIFY(mNote == note);
    QVERIFY(mPads == pads);
}

void TestPresetFile::recordOfAbsentParticipantEndsReading_data()
{
    QTest::addColumn<bool>("absentFirst");
    QTest::newRow("a plug-in's record last") << false;
    QTest::newRow("an unknown record before another") << true;
}

void TestPresetFile::recordOfAbsentParticipantEndsReading()
{
    QFETCH(bool, absentFirst);
    // SPOU is not in participants(), so load meets a record that nobody reads.
    NotePreset spout(recordId("SPOU"), "Sender", 1.0f, {3});
    const QList<PresetInterface *> written = absentFirst ? QList<PresetInterface *>{&mNote, &spout, &mPads}
                                                         : QList<PresetInterface *>{&mNote, &mPads, &spout};
    QVERIFY(PresetFile::save(path("preset.dat"), written));
    mNote.text = "before";
    mPads.text = "before";

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("no participant reads the record \"SPOU\"; it and the records after it"));
    // Load still succeeds: records before SPOU are applied and SPOU and everything after it are
    // skipped. When SPOU comes first, PADS follows it and keeps "before"; otherwise PADS is read
    // and gets its null text back.
    QVERIFY(PresetFile::load(path("preset.dat"), participants()));
    QCOMPARE(mNote.text, QString("Hi"));
    QCOMPARE(mPads.text, absentFirst ? QString("before") : QString());
}

void TestPresetFile::missingRecordKeepsParticipant()
{
    // Only NOTE's record is saved, so PADS's presetLoad must never be called and its value stays.
    QVERIFY(PresetFile::save(path("preset.dat"), {&mNote}));
    mPads.text = "kept";
    mNote.text = "before";
    QVERIFY(PresetFile::load(path("preset.dat"), participants()));
    QCOMPARE(mNote.text, QString("Hi"));
    QCOMPARE(mPads.text, QString("kept"));
    QCOMPARE(mPads.loads, 0);
}

QUENWICK_TEST_MAIN(TestPresetFile)
#include "tst_presetfile.moc"
