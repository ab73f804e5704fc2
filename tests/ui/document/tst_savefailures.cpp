#include "app/app.h"
#include "filebytes.h"
#include "interfaces/pictureinterface.h"
#include "interfaces/presetinterface.h"
#include "panels/library/texturewidget.h"
#include "panels/presets/presetfile.h"
#include "process/failingfolder.h"
#include "testenvironment.h"
#include "ui/document/picturefile.h"

#include <QDir>
#include <QRegularExpression>

#include <cstring>
#include <unistd.h>

namespace {

// A picture participant whose one group holds a text of the given length.
class SizedPicture : public PictureInterface
{
public:
    explicit SizedPicture(int size)
        : mSize(size)
    {
    }
    void pictureLoad(QSettings *, int) override {}
    void pictureLoad(QDataStream *) override {}
    void pictureSave(QSettings *settings) override { settings->setValue("sized/text", QString(mSize, 'p')); }
    void pictureSave(QDataStream *) override {}
    quint32 id() const override { return 0x53495A45; }

private:
    int mSize;
};

// A preset participant with a record of a few hundred bytes.
class SizedPreset : public PresetInterface
{
public:
    void presetLoad(QDataStream *) override {}
    void presetSave(QDataStream *stream) override { *stream << id() << QByteArray(300, 'r'); }
    quint32 id() const override { return 0x53495A45; }
};

enum class Kind
{
    SmallPicture,
    LargePicture,
    Preset,
    // The texture library, written at exit: its file in the data folder
    // links to the target.
    TextureLibrary
};

} // namespace

Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(FailingFolder::Kind)

// Saves over an existing file where the disk is full or the target read-only:
// each one is refused with the system's reason, and the old file's bytes stay
// as they were, with no draft left beside it.
class TestSaveFailures : public QObject
{
    Q_OBJECT

private slots:
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
};

void TestSaveFailures::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<FailingFolder::Kind>("failure");
    const QList<QPair<const char *, Kind>> kinds = {
        {"small picture", Kind::SmallPicture},
        {"large picture", Kind::LargePicture},
        {"preset", Kind::Preset},
        {"texture library", Kind::TextureLibrary}};
    const QList<QPair<const char *, FailingFolder::Kind>> failures = {
        {"full disk", FailingFolder::Kind::FullDisk},
        {"file-size limit", FailingFolder::Kind::SizeLimit},
        {"read-only mount", FailingFolder::Kind::ReadOnlyMount},
        {"read-only folder", FailingFolder::Kind::ReadOnlyFolder},
        {"read-only file", FailingFolder::Kind::ReadOnlyFiles}};
    for (const auto &kind : kinds) {
        for (const auto &failure : failures)
            QTest::addRow("%s, %s", kind.first, failure.first) << kind.second << failure.second;
    }
}

void TestSaveFailures::failedSaveKeepsOldFile()
{
    QFETCH(Kind, kind);
    QFETCH(FailingFolder::Kind, failure);
    FailingFolder folder(failure);
    if (!folder.refusal().isEmpty())
        QSKIP(qPrintable(folder.refusal()));
    if (kind == Kind::TextureLibrary && failure == FailingFolder::Kind::ReadOnlyFiles && ::geteuid() == 0)
        QSKIP("Acting as another user, the test can't reach the library's link in its own data folder.");
    const QString target = folder.filePath(kind == Kind::Preset ? "target.dat" : "target.qnk");
    const QByteArray old("[qnk]\nversion=1\n\n[old]\nkept=yes\n");
    QVERIFY(writeFileBytes(target, old));
    const QStringList before = QDir(folder.filePath(".")).entryList(QDir::Files | QDir::Hidden);
    const QString library = App::instance()->dataDir().filePath("textures.ini");
    QFile::remove(library);
    TextureWidget textures;
    if (kind == Kind::TextureLibrary) {
        QVERIFY(QFile::link(target, library));
        // A first start with no texture: the library is written at exit.
        textures.loadTextures(QDir(folder.filePath("nothing")), QDir(folder.filePath("nothing")));
    }

    // Under the 16 KiB that a file's buffer holds, and well above it.
    SizedPicture picture(kind == Kind::SmallPicture ? 2000 : 200000);
    SizedPreset preset;
    QString error;
    const QString reason = QString::fromLocal8Bit(std::strerror(folder.expectedError()));
    // The library is written at exit, with no one to answer: the log says why.
    QTest::ignoreMessage(QtWarningMsg,
                         kind == Kind::TextureLibrary
                             ? QRegularExpression(" could not be saved: " + QRegularExpression::escape(reason) + "$")
                             : QRegularExpression(" not saved: "));
    QVERIFY(folder.startFailing());
    bool saved = false;
    if (kind == Kind::Preset)
        saved = PresetFile::save(target, {&preset}, &error);
    else if (kind == Kind::TextureLibrary)
        saved = textures.saveTextures();
    else
        saved = PictureFile::save(target, {&picture}, &error);
    folder.stopFailing();
    QFile::remove(library);

    QVERIFY(!saved);
    QVERIFY2(kind == Kind::TextureLibrary || error.contains(reason), qPrintable(error));
    QCOMPARE(fileBytes(target), old);
    QCOMPARE(QDir(folder.filePath(".")).entryList(QDir::Files | QDir::Hidden), before);
}

QUENWICK_TEST_MAIN(TestSaveFailures)
#include "tst_savefailures.moc"
