/*
 * Checks which folder the Load dialogs of the texture and brush panels open in, and which folder
 * they remember. Answered subclasses a panel so that askOpenFileNames returns a set answer instead
 * of showing a dialog, and records the folder it was given. library bundles, for each kind, the
 * settings key of the remembered folder, the user's standard folder, and a function that builds
 * the panel on a library folder and clicks its Load button. Rows make or leave out the remembered,
 * library and user folders, then compare the folder asked for. init clears settings and folders,
 * so each row starts with nothing remembered.
 */
#include "dialoganswer.h"
#include "testenvironment.h"
#include "waituntil.h"

#include "app/app.h"
#include "app/files/fileservice.h"
#include "panels/files/filedialog.h"
#include "panels/library/brushwidget.h"
#include "panels/library/texturethumbnail.h"
#include "panels/library/texturewidget.h"

#include <QAbstractButton>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// A library panel whose Load dialog the test answers; the folder the dialog
// was to open in is kept.
template<typename Panel>
class Answered : public Panel
{
public:
    // Files returned as if picked; an empty list acts as a cancel.
    QStringList answer;
    // Last folder the dialog was given; clickLoad waits for it to become non-empty.
    QString askedFolder;
    // Counts the asks, so a repeated dialog can be seen.
    int asked = 0;
    // How long the dialog stays open, its events running, as a user reading it.
    int openMs = 0;

protected:
    QStringList askOpenFileNames(const QString &folder) override
    {
        askedFolder = folder;
        ++asked;
        if (openMs > 0) {
            // A nested event loop, so timers and queued work run while the dialog stands open.
            QEventLoop open;
            QTimer::singleShot(openMs, &open, &QEventLoop::quit);
            open.exec();
        }
        return answer;
    }
};

// One library as the test drives it: its panel made and read with the given
// library folder, its Load button clicked with the answer, the folder asked.
struct Library
{
    // QSettings key under which the panel remembers the folder last chosen.
    const char *settingKey;
    // The user's standard folder, tried when there is no library folder.
    QStandardPaths::StandardLocation userFolder;
    // Returns the folder the dialog was asked to open in.
    std::function<QString(const QString &libraryFolder, const QStringList &answer)> load;
};

template<typename Panel>
QString clickLoad(Answered<Panel> &panel, const char *button, const QStringList &answer)
{
    panel.answer = answer;
    // template is needed because findChild belongs to a dependent base.
    panel.template findChild<QAbstractButton *>(QLatin1String(button))->click();
    // The folders are looked at on the thread pool, then the dialog is asked.
    waitUntil([&panel]() { return !panel.askedFolder.isEmpty(); });
    return panel.askedFolder;
}

Library library(const QString &kind)
{
    // Any kind other than "textures" gives the brush library.
    if (kind == QLatin1String("textures"))
        return {"TextureDirectory", QStandardPaths::MoviesLocation,
                [](const QString &folder, const QStringList &answer) {
                    Answered<TextureWidget> panel;
                    panel.loadTextures(App::instance()->dataDir(), QDir(folder));
                    const QString asked = clickLoad(panel, "mButtonLoad", answer);
                    // The files chosen are opened (their tiles ready) before the panel goes.
                    for (TextureThumbnail *tile : panel.tiles())
                        waitUntil([tile]() { return !tile->isLoading(); });
                    return asked;
                }};
    return {"BrushDirectory", QStandardPaths::PicturesLocation, [](const QString &folder, const QStringList &answer) {
                Answered<BrushWidget> panel;
                panel.loadBrushes(QDir(folder));
                return clickLoad(panel, "mButtonAdd", answer);
            }};
}

QString userFolder(QStandardPaths::StandardLocation location)
{
    // The rows create this folder or leave it out.
    return QStandardPaths::writableLocation(location);
}

void removeLibraryFiles()
{
    // Removed both before and after each test, so no panel reads a library an earlier test left
    // behind.
    for (const char *name : {"textures.ini", "brushes.dat"})
        QFile::remove(App::instance()->dataDir().filePath(QLatin1String(name)));
}

} // namespace

// Where the Load dialogs of the texture and brush-image libraries open: an
// existing folder each time, so the dialog's name field stays empty.
class TestLoadDialogFolder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { removeLibraryFiles(); }
    void startFolder_data();
    void startFolder();
    void chosenFolderIsRemembered_data();
    void chosenFolderIsRemembered();
    void dialogOpensWithAnEmptyName_data() { chosenFolderIsRemembered_data(); }
    void dialogOpensWithAnEmptyName();
    void dialogHeldOpenIsAskedOnce_data() { chosenFolderIsRemembered_data(); }
    void dialogHeldOpenIsAskedOnce();

private:
    QScopedPointer<QTemporaryDir> mRoot;
};

void TestLoadDialogFolder::init()
{
    removeLibraryFiles();
    // Clearing the default QSettings drops any remembered folder.
    QSettings().clear();
    // A fresh temporary root for each row; reset deletes the previous one.
    mRoot.reset(new QTemporaryDir);
    QVERIFY(mRoot->isValid());
    // Start with neither user folder; rows that want one make it.
    for (auto location : {QStandardPaths::MoviesLocation, QStandardPaths::PicturesLocation})
        QDir(userFolder(location)).removeRecursively();
}

void TestLoadDialogFolder::startFolder_data()
{
    // remembered: "" none, "kept" an existing folder, "gone" one removed since.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<bool>("libraryFolder");
    QTest::addColumn<bool>("usersFolder");
    QTest::addColumn<QString>("expected");
    // The same six rows are made for each library kind.
    for (const char *kind : {"textures", "brushes"}) {
        // Names each row "kind: case" and fills the kind column.
        const auto row = [kind](const char *name) -> QTestData & {
            return QTest::addRow("%s: %s", kind, name) << QString(kind);
        };
        // The rows trace this order: the remembered folder if it exists, else the library folder,
        // else the user's folder, else home.
        row("first Load, library folder") << "" << true << true << "library";
        row("first Load, no library folder") << "" << false << true << "user";
        row("first Load, neither folder") << "" << false << false << "home";
        row("remembered folder") << "kept" << true << true << "remembered";
        // For "gone" the key is set but the folder was never made, so it is passed over for the
        // library folder.
        row("remembered folder gone") << "gone" << true << true << "library";
        row("remembered folder gone, no library folder") << "gone" << false << false << "home";
    }
}

void TestLoadDialogFolder::startFolder()
{
    QFETCH(QString, kind);
    QFETCH(QString, remembered);
    QFETCH(bool, libraryFolder);
    QFETCH(bool, usersFolder);
    QFETCH(QString, expected);
    const Library panel = library(kind);
    QDir root(mRoot->path());
    const QString libraryPath = root.filePath(kind);
    if (libraryFolder)
        QVERIFY(root.mkdir(kind));
    const QString userPath = userFolder(panel.userFolder);
    if (usersFolder)
        QVERIFY(QDir().mkpath(userPath));
    // "last" is made only for "kept"; for "gone" the key names a path that doesn't exist.
    const QString rememberedPath = root.filePath("last");
    if (remembered == "kept")
        QVERIFY(root.mkdir("last"));
    if (!remembered.isEmpty())
        QSettings().setValue(panel.settingKey, rememberedPath);

    const QMap<QString, QString> folders{
        {"library", libraryPath}, {"user", userPath}, {"home", QDir::homePath()}, {"remembered", rememberedPath}};
    // An empty answer cancels the dialog.
    const QString asked = panel.load(libraryPath, {});
    // Absolute paths, so the same folder written two ways still compares equal.
    QCOMPARE(QDir(asked).absolutePath(), QDir(folders.value(expected)).absolutePath());
    QVERIFY2(QFileInfo(asked).isDir(), qPrintable(asked));
    // A cancelled dialog changes nothing that is remembered.
    QCOMPARE(QSettings().value(panel.settingKey).toString(), remembered.isEmpty() ? QString() : rememberedPath);
}

void TestLoadDialogFolder::chosenFolderIsRemembered_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("textures") << "textures";
    QTest::newRow("brushes") << "brushes";
}

void TestLoadDialogFolder::chosenFolderIsRemembered()
{
    QFETCH(QString, kind);
    const Library panel = library(kind);
    QDir root(mRoot->path());
    // A nested folder, so the check can tell the file's own folder from the root.
    QVERIFY(root.mkpath("chosen/here"));
    const QString chosen = root.filePath("chosen/here/picture.png");
    // A real image, so the panel can open the chosen file.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::green);
    QVERIFY(image.save(chosen));
    panel.load(root.filePath(kind), {chosen});
    // The folder of the chosen file is stored, not the file.
    QCOMPARE(QSettings().value(panel.settingKey).toString(), root.filePath("chosen/here"));
    // A second Load, cancelled, opens in the remembered folder.
    QCOMPARE(panel.load(root.filePath(kind), {}), root.filePath("chosen/here"));
}

void TestLoadDialogFolder::dialogOpensWithAnEmptyName()
{
    QFETCH(QString, kind);
    // The panel's own dialog, answered once it shows.
    const QString libraryPath = QDir(mRoot->path()).filePath(kind);
    QScopedPointer<QWidget> panel;
    if (kind == "textures") {
        auto *textures = new TextureWidget;
        textures->loadTextures(App::instance()->dataDir(), QDir(libraryPath));
        panel.reset(textures);
    } else {
        auto *brushes = new BrushWidget;
        brushes->loadBrushes(QDir(libraryPath));
        panel.reset(brushes);
    }
    QString folder;
    QString name = "not seen";
    // Takes the next FileDialog the panel shows, reads its folder and name field, and cancels it;
    // name starts as text the field won't hold, so a handler that never ran can't pass the
    // empty-name check.
    answerNext<FileDialog>(panel.data(), [&folder, &name](FileDialog *dialog) {
        folder = dialog->folder();
        name = dialog->findChild<QLineEdit *>(QStringLiteral("mFileName"))->text();
        dialog->reject();
    });
    panel->findChild<QAbstractButton *>(kind == "textures" ? "mButtonLoad" : "mButtonAdd")->click();
    // No library folder is made and init removed the user folders, so the dialog opens at home;
    // QTRY waits for the dialog to show.
    QTRY_COMPARE(folder, QDir::homePath());
    QCOMPARE(name, QString());
}

// A dialog left open past the patience for the look at its folder: no second
// dialog.
void TestLoadDialogFolder::dialogHeldOpenIsAskedOnce()
{
    QFETCH(QString, kind);
    const QString libraryPath = QDir(mRoot->path()).filePath(kind);
    const auto held = [](auto &panel, const char *button) {
        // The dialog stays open 3 seconds past FolderPatienceMs.
        panel.openMs = FileService::FolderPatienceMs + 3000;
        panel.template findChild<QAbstractButton *>(QLatin1String(button))->click();
        waitUntil([&panel]() { return panel.asked > 0; });
        // Exactly one ask: holding the dialog open past the patience must not bring a second one.
        QCOMPARE(panel.asked, 1);
    };
    if (kind == "textures") {
        Answered<TextureWidget> panel;
        panel.loadTextures(App::instance()->dataDir(), QDir(libraryPath));
        held(panel, "mButtonLoad");
    } else {
        Answered<BrushWidget> panel;
        panel.loadBrushes(QDir(libraryPath));
        held(panel, "mButtonAdd");
    }
}

QUENWICK_TEST_MAIN(TestLoadDialogFolder)
#include "tst_loaddialogfolder.moc"
