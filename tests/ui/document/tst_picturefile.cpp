#include "app/app.h"
#include "app/files/fileservice.h"
#include "app/files/settingsformat.h"
#include "buildcost.h"
#include "dialoganswer.h"
#include "filebytes.h"
#include "gl/glfixture.h"
#include "inputfeeder.h"
#include "layerpaneltestapp.h"
#include "media/testmedia.h"
#include "media/testtexture.h"
#include "media/testtexturesource.h"
#include "media/texturetiles.h"
#include "panels/colour/qcolorrampeditor.h"
#include "panels/layers/layerwidget.h"
#include "panels/library/brushthumbnail.h"
#include "panels/library/brushwidget.h"
#include "panels/library/gradientthumbnail.h"
#include "panels/library/gradientwidget.h"
#include "panels/library/texturerecord.h"
#include "panels/library/texturethumbnail.h"
#include "panels/library/texturewidget.h"
#include "picture/layers/layer.h"
#include "picture/render/graphicsoutput.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/shapes/toolbezier.h"
#include "picture/tools/shapes/toolbrush.h"
#include "picture/tools/shapes/toolfsq.h"
#include "picture/tools/shapes/toolline.h"
#include "picture/tools/shapes/toolpolygon.h"
#include "picture/tools/shapes/toolquad.h"
#include "picture/tools/shapes/tooltristrip.h"
#include "picture/tools/strokes/strokesettings.h"
#include "pipefile.h"
#include "process/programrunner.h"
#include "shapes/pictureshapes.h"
#include "testenvironment.h"
#include "textures/texture.h"
#include "ui/document/picturedocument.h"
#include "ui/document/picturefile.h"
#include "waituntil.h"
#include "warninglog.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QOpenGLFramebufferObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoStack>
#include <csignal>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

// A participant that writes one group and records what it was asked.
class RecordingParticipant : public PictureInterface
{
public:
    explicit RecordingParticipant(const QString &name, quint32 id = 0)
        : mName(name)
        , mId(id)
    {
    }

    void pictureLoad(QSettings *settings, int phase) override
    {
        mCalls << QStringLiteral("ini %1 %2").arg(phase).arg(settings->value(mName + "/value").toString());
    }
    void pictureLoad(QDataStream *stream) override
    {
        quint32 value = 0;
        *stream >> value;
        mCalls << QStringLiteral("stream %1").arg(value);
    }
    void pictureSave(QSettings *settings) override { settings->setValue(mName + "/value", mName); }
    void pictureSave(QDataStream *) override {}
    quint32 id() const override { return mId; }

    QString mName;
    quint32 mId;
    QStringList mCalls;
};

// A participant that names library entries, as the texture and brush panels
// name those a picture uses.
class NamingParticipant : public PictureInterface
{
public:
    NamingParticipant(const QString &group, int entries)
        : mGroup(group)
        , mEntries(entries)
    {
    }

    void pictureLoad(QSettings *, int) override {}
    void pictureLoad(QDataStream *) override {}
    void pictureSave(QSettings *settings) override
    {
        settings->beginGroup(mGroup);
        settings->beginWriteArray("entries", mEntries);
        for (int number = 0; number < mEntries; ++number) {
            settings->setArrayIndex(number);
            settings->setValue("uuid", QUuid(uint(number + 1), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0).toString());
            settings->setValue("filename", QStringLiteral("/gone/%1.png").arg(number + 1));
        }
        settings->endArray();
        settings->endGroup();
    }
    void pictureSave(QDataStream *) override {}
    quint32 id() const override { return 0; }

private:
    QString mGroup;
    int mEntries;
};

// Answers the dialogs of a picture document from a script, counting questions.
class ScriptedDocument : public PictureDocument
{
public:
    using PictureDocument::PictureDocument;

    QStringList mOpenAnswers;
    QStringList mSaveAnswers;
    QList<QMessageBox::StandardButton> mQuestionAnswers;
    int mQuestions = 0;
    int mSaveDialogs = 0;
    QStringList mWarnings;

protected:
    QString askOpenFileName(const QString &) override
    {
        return mOpenAnswers.isEmpty() ? QString() : mOpenAnswers.takeFirst();
    }
    QString askSaveFileName(const QString &) override
    {
        ++mSaveDialogs;
        return mSaveAnswers.isEmpty() ? QString() : mSaveAnswers.takeFirst();
    }
    QMessageBox::StandardButton askUnsavedChanges(const QString &) override
    {
        ++mQuestions;
        return mQuestionAnswers.isEmpty() ? QMessageBox::Cancel : mQuestionAnswers.takeFirst();
    }
    void warn(const QString &text) override { mWarnings << text; }

public:
    // Loads as loadAndTell (or, untold, loadPainting) does and waits for the
    // end: whether the picture was read.
    bool loadAndWait(const QString &file, bool tell = true)
    {
        QSignalSpy ended(this, &PictureDocument::loadFinished);
        return (tell ? loadAndTell(file) : loadPainting(file)) && ended.wait(60000) && ended.first().at(1).toBool();
    }
    // Saves as save (or Save As) does and waits for the end: whether the
    // file was written.
    bool saveAndWait(bool as = false)
    {
        QSignalSpy ended(this, &PictureDocument::saveFinished);
        if (as)
            saveAs();
        else
            save();
        return settled() && ended.size() == 1 && ended.first().at(1).toBool();
    }
    // Until the loads and saves begun have ended.
    bool settled()
    {
        return waitUntil([this]() { return !isLoading() && !isSaving(); }, 60000);
    }
};

// The texture panel with what it tells the user kept.
class ToldTextures : public TextureWidget
{
public:
    QStringList mWarnings;

protected:
    void warn(const QString &text) override { mWarnings << text; }
};

// Holds the file service's queue of a folder as a drive that stopped
// answering does: a task of the folder waits, held, until the release, and
// the folder's other tasks wait behind it.
class HeldFolder
{
public:
    explicit HeldFolder(const QString &folder)
    {
        const int before = PoolTasks::heldThreads();
        FileService::run(QDir(folder).filePath("held"), FileService::Urgency::User,
                         [gate = mGate]() { gate->acquire(); });
        mHeld = waitUntil([before]() { return PoolTasks::heldThreads() > before; }, 30000);
    }
    ~HeldFolder() { release(); }
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;

    bool isHeld() const { return mHeld; }
    void release()
    {
        if (!mReleased)
            mGate->release();
        mReleased = true;
    }

private:
    std::shared_ptr<QSemaphore> mGate = std::make_shared<QSemaphore>();
    bool mHeld = false;
    bool mReleased = false;
};

using Answers = QList<QMessageBox::StandardButton>;
Q_DECLARE_METATYPE(Answers)

namespace {

LayerPanelTestApp *app()
{
    return static_cast<LayerPanelTestApp *>(App::instance());
}

const QSize PictureSize(160, 120);

QSharedPointer<Tool> polygon(const QRectF &rect, const QColor &colour)
{
    return colourPolygon(rect, colour, PictureSize);
}

// A shape drawn from input samples as the work area would feed them.
template<typename T, typename... Args>
QSharedPointer<Tool> fed(const InputSteps &steps, GraphicsViewport *viewport, Args &&...args)
{
    QSharedPointer<Tool> shape = QSharedPointer<T>::create(std::forward<Args>(args)...);
    InputFeeder feeder(shape, false);
    feeder.mSource = viewport;
    feeder.play(steps);
    shape->finishEditing();
    return shape;
}

QSharedPointer<Tool> line(ToolLine::LineType type, const QList<QPointF> &points, const QColor &colour)
{
    auto shape = QSharedPointer<ToolLine>::create(colourBrush(colour), type, 6.0);
    for (const QPointF &point : points)
        shape->addPoint(point);
    shape->redraw(PictureSize);
    shape->finishEditing();
    return shape;
}

QSharedDataPointer<StrokeSettings> strokeSettings()
{
    QSharedDataPointer<StrokeSettings> settings(new StrokeSettings);
    settings->setInterpolation(StrokeInterpolation::None);
    settings->setSize(12);
    return settings;
}

InputSteps stroke(const QPointF &from, const QPointF &to)
{
    InputSteps steps;
    for (int i = 0; i <= 8; ++i)
        steps.append({from + (to - from) * (i / 8.0), 1});
    steps.append({to, 0});
    return steps;
}

// One row for each kind of library panel, in the column "library".
void addLibraryRows()
{
    QTest::addColumn<QString>("library");
    QTest::newRow("texture") << "texture";
    QTest::newRow("brush image") << "brush image";
    QTest::newRow("gradient") << "gradient";
}

// A small magenta picture: the media of the tests' tiles.
bool writeMagenta(const QString &path)
{
    QImage picture(16, 8, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    return picture.save(path);
}

// The start of a picture file of the INI form.
const QByteArray PictureHeader("[qnk]\nversion=1\nvalues=1\n\n");

// The lines of an array under `path` as QSettings writes it: the stated
// size, then elements 1 to count but the hole (0 for none), each with the
// lines of `keys`, "%1" standing for the element's number.
QByteArray arrayLines(const QByteArray &path, const QByteArray &keys, int count, int hole, const QByteArray &size)
{
    QByteArray lines = path + "\\size=" + size + '\n';
    for (int number = 1; number <= count; ++number) {
        if (number == hole)
            continue;
        const QByteArray text = QByteArray::number(number);
        for (const QByteArray &key : keys.split('\n'))
            lines += path + '\\' + text + '\\' + QByteArray(key).replace("%1", text) + '\n';
    }
    return lines;
}

// The uuid of element "%1" (1 to 9) of a test array.
const QByteArray ElementUuid("{00000000-0000-0000-0000-00000000000%1}");

QString elementUuid(int number)
{
    return QString::fromLatin1(ElementUuid).arg(number);
}

// A library panel of one kind: "texture", "brush image" or "gradient".
QWidget *makeLibrary(const QString &kind)
{
    if (kind == QLatin1String("texture"))
        return new TextureWidget;
    if (kind == QLatin1String("brush image"))
        return new BrushWidget;
    return new GradientWidget;
}

// A tile picked in the panel as a user picks it: of the file for textures
// and brush images, a new magenta gradient otherwise.
Thumbnail *pickedTile(QWidget *panel, const QString &file)
{
    if (auto *textures = qobject_cast<TextureWidget *>(panel)) {
        TextureThumbnail *tile = opened(textures->loadTexture(file));
        pick(*textures, tile);
        return tile;
    }
    if (auto *brushes = qobject_cast<BrushWidget *>(panel)) {
        BrushThumbnail *tile = brushes->loadBrush(file);
        brushes->thumbSelected(tile);
        waitUntil([tile]() { return !tile->isLoading(); });
        return tile;
    }
    auto *gradients = qobject_cast<GradientWidget *>(panel);
    gradients->addClicked();
    gradients->currentTile()->setStops({{0.0, QColor(Qt::magenta)}, {1.0, QColor(Qt::magenta)}});
    return gradients->currentTile();
}

// The texture a shape took from a tile of the kind: the brush image on
// unit 0, a texture or gradient on unit 1.
QSharedPointer<Texture> shapeTexture(const QSharedPointer<Tool> &shape, const QString &kind)
{
    return kind == QLatin1String("brush image") ? shape->brush().texture0() : shape->brush().texture1();
}

void giveTexture(const QSharedPointer<Tool> &shape, const QString &kind, const QSharedPointer<Texture> &texture)
{
    if (kind == QLatin1String("brush image"))
        shape->brush().setTexture0(texture);
    else
        shape->brush().setTexture1(texture);
}

// The values of a group of a picture file (of all of it for an empty
// name), images by their pixels.
QMap<QString, QString> groupValues(const QString &file, const QString &group)
{
    QSettings settings(file, SettingsFormat::format());
    if (!group.isEmpty())
        settings.beginGroup(group);
    QMap<QString, QString> values;
    for (const QString &key : settings.allKeys()) {
        const QVariant value = settings.value(key);
        if (value.userType() == QMetaType::QImage) {
            const QImage image = value.value<QImage>().convertToFormat(QImage::Format_ARGB32);
            values.insert(
                key,
                QString::fromLatin1(
                    QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()).toBase64()));
        } else if (value.userType() == QMetaType::QSize) {
            values.insert(key, QStringLiteral("%1x%2").arg(value.toSize().width()).arg(value.toSize().height()));
        } else {
            values.insert(key, value.toString());
        }
    }
    return values;
}

// Cuts a picture's save short as a run ended in the middle of it does: a
// child process writes the picture and is ended by the file-size limit in the
// middle of the write. The draft it left; empty when none was left.
QString cutShortSave(const QString &file)
{
    const QDir folder = QFileInfo(file).absoluteDir();
    const QStringList before = folder.entryList(QDir::Files | QDir::Hidden);
    const pid_t child = fork();
    if (child == 0) {
        const rlimit noCore{0, 0};
        const rlimit fewBytes{4, 4};
        setrlimit(RLIMIT_CORE, &noCore);
        signal(SIGXFSZ, SIG_DFL);
        setrlimit(RLIMIT_FSIZE, &fewBytes);
        PictureFile::write(file, QByteArray(4096, 'x'));
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFSIGNALED(status) || WTERMSIG(status) != SIGXFSZ)
        return QString();
    QStringList left = folder.entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : before)
        left.removeAll(name);
    return left.size() == 1 ? folder.filePath(left.first()) : QString();
}

} // namespace

// Picture files: the container written and read back with its participants,
// the composed picture after a round trip, the older stream form, damaged
// files, failed saves, and the Load, Save and Save As operations.
class TestPictureFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void savesContainerThenParticipants();
    void savingReplacesEveryKey();
    void roundTripKeepsTreeAndPixels();
    void handWrittenPicture_data();
    void handWrittenPicture();
    void streamPicture();
    void damagedFiles_data();
    void damagedFiles();
    void hostileValueIsLeftOut();
    void largeFileIsReadAside_data();
    void largeFileIsReadAside();
    void fileWorkLeavesTheGuiThread_data();
    void fileWorkLeavesTheGuiThread();
    void failedSaveKeepsPicture_data();
    void failedSaveKeepsPicture();
    void draftLiesBesideTheTarget();
    void leftoverDraftsAreRemoved_data();
    void leftoverDraftsAreRemoved();
    void oldDraftFoldersAreRemoved();
    void typedNameGetsTheExtension_data();
    void typedNameGetsTheExtension();
    void refusedPictureSaysWhere_data();
    void refusedPictureSaysWhere();
    void onlyPlainPictureIsRead_data();
    void onlyPlainPictureIsRead();
    void oversizedFileIsRefusedUnread_data();
    void oversizedFileIsRefusedUnread();
    void pictureReadInPartIsTold();
    void saveOfNewPictureAsksForName();
    void loadActionAsksOnce_data();
    void loadActionAsksOnce();
    void saveEndingAfterAnotherPictureNamesNone_data();
    void saveEndingAfterAnotherPictureNamesNone();
    void editDuringALoadIsAskedAbout_data();
    void editDuringALoadIsAskedAbout();
    void laterLoadReplacesAHeldOne();
    void savesToOneFileEndInOrder();
    void saveDuringSaveAsWritesTheNamedFile_data();
    void saveDuringSaveAsWritesTheNamedFile();
    void heldLoadIsTold();
    void programTellsOfAPictureNotLoaded_data();
    void programTellsOfAPictureNotLoaded();
    void programShowsASavedPicture_data();
    void programShowsASavedPicture();
    void programShowsTexturedLinesAfterTheWelcomeBox();
    void removedTileEntryReloads_data();
    void removedTileEntryReloads();
    void tileOfTheSameUuidStandsIn_data();
    void tileOfTheSameUuidStandsIn();
    void missingVideoIsToldInTheUsersWords_data();
    void missingVideoIsToldInTheUsersWords();
    void missingMediaKeepsTheirReference_data();
    void missingMediaKeepsTheirReference();
    void mediaBesideAMovedPictureAreFound_data();
    void mediaBesideAMovedPictureAreFound();
    void savingKeepsEveryPanelsSelection_data();
    void savingKeepsEveryPanelsSelection();
    void cutShortPictureIsToldAsDamaged_data();
    void cutShortPictureIsToldAsDamaged();
    void claimedArraySizeSetsNoWork_data();
    void claimedArraySizeSetsNoWork();
    void arrayReadsWhatTheFileHolds_data();
    void arrayReadsWhatTheFileHolds();
    void textureArrayHoleOpensTheOtherVideos();
    void textureLeftOutIsToldInTheUsersWords_data();
    void textureLeftOutIsToldInTheUsersWords();
    void libraryEntriesAreBounded_data();
    void libraryEntriesAreBounded();
    void pictureTheLoadRefusesIsNotSaved_data();
    void pictureTheLoadRefusesIsNotSaved();

private:
    // Back: quad and polygon; Group (crossfade between A and B, C beyond):
    // brush stroke, roller, lines; Top: full-screen quad at 0.6 in Add under
    // a grey mask over the left half.
    void buildPicture();
    void startPicture();
    QStringList tree() const;
    QImage composed();
    // The one shape of the current layer.
    QSharedPointer<Tool> onlyShape() const;
    // A picture of one layer holding the shape.
    void showShape(const QSharedPointer<Tool> &shape);
    QString filePath(const QString &name) const { return mFolder.filePath(name); }

    QTemporaryDir mFolder;
    GraphicsOutput *mOutput = nullptr;
    LayerWidget *mPanel = nullptr;
    QList<PictureInterface *> mParticipants;
};

void TestPictureFile::init()
{
    mOutput = new GraphicsOutput();
    mOutput->setBackgroundColour(QColor(10, 20, 30, 0));
    mOutput->resize(PictureSize);
    mOutput->show();
    QVERIFY(QTest::qWaitForWindowExposed(mOutput));
    mOutput->renderNow();
    mPanel = new LayerWidget();
    app()->mPanel = mPanel;
    mParticipants = {mPanel};
    startPicture();
}

void TestPictureFile::cleanup()
{
    // Layer images go with the layers and need the output's context.
    mOutput->renderNow();
    app()->undoStack()->clear();
    app()->mPanel = nullptr;
    delete mPanel;
    mPanel = nullptr;
    delete mOutput;
    mOutput = nullptr;
    QDir::setCurrent(QDir::tempPath());
}

void TestPictureFile::startPicture()
{
    mOutput->renderNow();
    mPanel->newPainting();
    app()->undoStack()->clear();
}

QStringList TestPictureFile::tree() const
{
    return layerTreeLines(*mPanel);
}

QImage TestPictureFile::composed()
{
    const QSharedPointer<Layer> root = mOutput->firstViewport()->rootLayer().dynamicCast<Layer>();
    mPanel->syncLayerTree(root);
    mOutput->renderNow();
    mOutput->renderNow();
    app()->endRedraw();
    QOpenGLFramebufferObject *framebuffer = mOutput->firstViewport()->compositeFramebuffer();
    return framebuffer->toImage(false);
}

void TestPictureFile::buildPicture()
{
    GraphicsViewport *viewport = mOutput->firstViewport();
    auto add = [this](const QString &name, int id, int parent, int index) {
        QSharedPointer<Layer> layer(new Layer());
        layer->setObjectName(name);
        mPanel->addLayer(layer, id, parent, index);
        return layer;
    };
    mPanel->clear();
    const QSharedPointer<Layer> back = add("Back", 1, 0, 0);
    back->addTool(fed<ToolQuad>({{{0.1, 0.1}, 1}, {{0.9, 0.8}, 1}, {{0.9, 0.8}, 0}}, viewport, colourBrush(Qt::red)));
    back->addTool(polygon(QRectF(0.3, 0.5, 0.4, 0.4), QColor(200, 200, 0)));
    const QSharedPointer<Layer> group = add("Group", 2, 0, 0);
    add("A", 3, 2, 0)
        ->addTool(fed<ToolBrush>(stroke({0.2, 0.3}, {0.8, 0.3}), viewport, colourBrush(Qt::green), strokeSettings()));
    add("B", 4, 2, 1)
        ->addTool(fed<ToolTriStrip>(stroke({0.2, 0.6}, {0.8, 0.6}), viewport, colourBrush(Qt::blue), strokeSettings()));
    const QSharedPointer<Layer> c = add("C", 5, 2, 2);
    for (ToolLine::LineType type :
         {ToolLine::Pixels, ToolLine::Segments, ToolLine::Path, ToolLine::Loop, ToolLine::Rays})
        c->addTool(line(type, {{0.1, 0.9}, {0.5, 0.7}, {0.9, 0.95}}, Qt::white));
    const QSharedPointer<Layer> top = add("Top", 6, 0, 0);
    top->addTool(fed<ToolFSQ>(click({0.5, 0.5}), viewport, colourBrush(QColor(0, 80, 160))));
    top->setLayerMode(LayerModeAdd);
    mPanel->findChild<QTreeWidget *>("mTreeLayer")->topLevelItem(0)->setText(1, "Add");
    top->setOpacity(0.6);
    mPanel->syncLayerTree(mOutput->firstViewport()->rootLayer().dynamicCast<Layer>());
    // The group fades from its first live child to its second, stopped at 0.3.
    QSettings fade(filePath("fade.ini"), QSettings::IniFormat);
    fade.setValue("uuid", group->uuid());
    fade.setValue("speed", 0.9);
    fade.setValue("layer1", 1);
    fade.setValue("layer2", 2);
    fade.setValue("mix", 0.3);
    group->loadSettings(&fade, 0);
    qSharedPointerDynamicCast<LayerBase>(group->mask())->addTool(polygon(QRectF(0, 0, 1, 1), Qt::white));
    // Render once so every layer has its mask, then make the top one grey on the left.
    composed();
    LayerBase *topMask = dynamic_cast<LayerBase *>(top->mask().data());
    topMask->clear(false);
    topMask->addTool(polygon(QRectF(0, 0, 0.5, 1), QColor(128, 128, 128)));
    mPanel->findChild<QTreeWidget *>("mTreeLayer")
        ->setCurrentItem(mPanel->findChild<QTreeWidget *>("mTreeLayer")->topLevelItem(1)->child(1));
}

void TestPictureFile::savesContainerThenParticipants()
{
    RecordingParticipant first("first");
    RecordingParticipant second("second");
    QVERIFY(PictureFile::save(filePath("two.qnk"), {&first, &second}));
    // The header first, then the participants' groups by name.
    QCOMPARE(fileBytes(filePath("two.qnk")),
             QByteArray("[qnk]\nvalues=2\nversion=1\n\n[first]\nvalue=first\n\n[second]\nvalue=second\n"));
    // Every pass reaches every participant, in list order.
    QVERIFY(PictureFile::load(filePath("two.qnk"), {&first, &second}, [] {}) == PictureFile::Result::Loaded);
    QCOMPARE(first.mCalls, (QStringList{"ini 0 first", "ini 1 first", "ini 2 first", "ini 3 first"}));
    QCOMPARE(second.mCalls, (QStringList{"ini 0 second", "ini 1 second", "ini 2 second", "ini 3 second"}));
}

void TestPictureFile::savingReplacesEveryKey()
{
    RecordingParticipant first("first");
    const QString old = filePath("old.qnk");
    QVERIFY(writeFileBytes(old, "[stale]\nkey=1\n"));
    QVERIFY(PictureFile::save(old, {&first}));
    QCOMPARE(fileBytes(old), QByteArray("[qnk]\nvalues=1\nversion=1\n\n[first]\nvalue=first\n"));
}

void TestPictureFile::roundTripKeepsTreeAndPixels()
{
    buildPicture();
    const QImage before = composed();
    const QStringList treeBefore = tree();
    const QSharedPointer<InterfaceLayer> selected = app()->currentLayer();
    QVERIFY(PictureFile::save(filePath("picture.qnk"), mParticipants));
    // The crossfade and the grey mask show: the picture is not trivially the same.
    QVERIFY(before.pixel(40, 36) != before.pixel(120, 36));

    startPicture();
    QVERIFY(tree() != treeBefore);
    const QString folder = QDir::currentPath();
    QVERIFY(PictureFile::load(filePath("picture.qnk"), mParticipants, [this] { startPicture(); })
            == PictureFile::Result::Loaded);
    QCOMPARE(QDir::currentPath(), folder);
    QCOMPARE(tree(), treeBefore);
    QCOMPARE(app()->currentLayer()->uuid(), selected->uuid());
    const QImage after = composed();
    QCOMPARE(after.size(), before.size());
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x)
            QVERIFY2(after.pixel(x, y) == before.pixel(x, y), qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
    }
}

void TestPictureFile::handWrittenPicture_data()
{
    QTest::addColumn<QByteArray>("comment");
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::newRow("as the program writes it") << QByteArray() << QByteArray("\n");
    QTest::newRow("with comments") << QByteArray("; written by hand\n;\n") << QByteArray("\n");
    QTest::newRow("with comments and Windows line ends") << QByteArray("  ; by hand\n") << QByteArray("\r\n");
}

void TestPictureFile::handWrittenPicture()
{
    QFETCH(QByteArray, comment);
    QFETCH(QByteArray, lineEnd);
    const QString file = filePath("hand.qnk");
    // A comment before each section, as Qt's own reader accepts them.
    QByteArray text("[qnk]\nversion=1\n\n"
                    "[layer-tree]\nid=2\nselected=2\n"
                    "child\\size=2\n"
                    "child\\1\\name=Red\nchild\\1\\id=1\nchild\\1\\parent=0\nchild\\1\\index=0\nchild\\1\\check=2\n"
                    "child\\1\\mode=0\n"
                    "child\\2\\name=Hidden\nchild\\2\\id=2\nchild\\2\\parent=0\nchild\\2\\index=1\nchild\\2\\check=0\n"
                    "child\\2\\mode=8\n\n"
                    "[layers]\nsize=2\n"
                    "1\\id=1\n1\\opacity=0.5\n1\\uuid={00000000-0000-4000-8000-0000000000a1}\n"
                    "1\\tools\\size=1\n1\\tools\\1\\class=ToolFSQ\n"
                    "2\\id=2\n2\\uuid={00000000-0000-4000-8000-0000000000a2}\n");
    text.replace("[", comment + "[");
    text.replace("\n", lineEnd);
    QVERIFY(writeFileBytes(file, text));
    QVERIFY(PictureFile::load(file, mParticipants, [this] { startPicture(); }) == PictureFile::Result::Loaded);
    QCOMPARE(tree(), (QStringList{"0 Red 1 2 Blend", "0 Hidden 2 0 Difference"}));
    QCOMPARE(mPanel->layer(1)->opacity(), 0.5);
    QCOMPARE(mPanel->layer(1)->uuid(), QUuid("{00000000-0000-4000-8000-0000000000a1}"));
    QList<QSharedPointer<Tool>> shapes;
    mPanel->layer(1)->tools(shapes);
    QCOMPARE(shapes.size(), 1);
    QVERIFY(qobject_cast<ToolFSQ *>(shapes.first().data()));
    QCOMPARE(app()->currentLayer(), mPanel->layer(2).staticCast<InterfaceLayer>());
}

void TestPictureFile::streamPicture()
{
    // "QNKP", version 2, then one chunk of a participant and the layer tree.
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_0);
        out << PictureFile::StreamMagic << quint32(2) << quint32(0x54455354) << quint32(42);
        QSharedPointer<Layer> layer(new Layer());
        layer->setObjectName("Old");
        LayerWidget source;
        app()->mPanel = &source;
        source.addLayer(layer, 1, 0, 0);
        source.pictureSave(&out);
        app()->mPanel = mPanel;
    }
    const QString file = filePath("old.qnk");
    QVERIFY(writeFileBytes(file, bytes));
    RecordingParticipant test("test", 0x54455354);
    const QList<PictureInterface *> participants = {&test, mPanel};
    QVERIFY(PictureFile::load(file, participants, [this] { startPicture(); }) == PictureFile::Result::Loaded);
    QCOMPARE(test.mCalls, QStringList{"stream 42"});
    QCOMPARE(tree(), QStringList{"0 Old 1 2 Blend"});
}

void TestPictureFile::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QByteArray header;
    {
        QDataStream out(&header, QIODevice::WriteOnly);
        out << PictureFile::StreamMagic << quint32(2);
    }
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("foreign bytes") << QByteArray("\x89PNG\r\n\x1a\n and more");
    QTest::newRow("INI without qnk") << QByteArray("[layer-tree]\nid=3\n");
    QTest::newRow("stream version 3") << QByteArray("QNKP\0\0\0\x03", 8) + QByteArray("LYRS\0\0\0\x64", 8);
    QTest::newRow("unknown chunk") << header + QByteArray("ZZZZ\0\0\0\x01", 8);
    QTest::newRow("layer tree cut short") << header + QByteArray("LYRS\0\0\0\x64\0\0\0\x01\0\0\0\x01\0\0", 18);
    QTest::newRow("huge layer count") << header + QByteArray("LYRS\0\0\0\x64\0\0\0\x01\0\0\0\x01\x7f\xff\xff\xff", 20);
}

void TestPictureFile::damagedFiles()
{
    QFETCH(QByteArray, content);
    buildPicture();
    const QImage before = composed();
    const QStringList treeBefore = tree();
    QUndoStack *undoStack = app()->undoStack();
    undoStack->push(new QUndoCommand("an unsaved change"));
    const QString file = filePath("damaged.qnk");
    QVERIFY(writeFileBytes(file, content));

    ScriptedDocument document(nullptr, &mParticipants, [this] { startPicture(); });
    const QString folder = QDir::currentPath();
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!document.loadAndWait(file, false));
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY(document.mWarnings.isEmpty());
    QCOMPARE(QDir::currentPath(), folder);
    QCOMPARE(tree(), treeBefore);
    QVERIFY(!undoStack->isClean());
    const QImage after = composed();
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x)
            QVERIFY2(after.pixel(x, y) == before.pixel(x, y), qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
    }
}

void TestPictureFile::hostileValueIsLeftOut()
{
    // A typed value claiming 2^31 points: Qt's own INI reader would try to
    // allocate them all and stop the program. The value is left out with a
    // warning and the rest of the file is read.
    const QString file = filePath("hostile.qnk");
    QVERIFY(writeFileBytes(file,
                           "[qnk]\nversion=1\n\n[layer-tree]\n"
                           "id=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\nQPolygonF\\0\\x7f\\xff\\xff\\xff)\n"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("count 2147483647 needs .* bytes"));
    QTest::ignoreMessage(QtWarningMsg, "Damaged record: settings value \"layer-tree/id\" is left out");
    ScriptedDocument document(nullptr, &mParticipants, [this] { startPicture(); });
    QElapsedTimer timer;
    timer.start();
    document.loadAndWait(file, false);
    QVERIFY(timer.elapsed() < 5000);
}

namespace {

// The process's resident memory ("VmRSS") or its peak ("VmHWM"), in bytes.
qint64 residentBytes(const char *field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// Starts the peak of the resident memory afresh, at what is resident now.
bool resetResidentPeak()
{
    QFile clear("/proc/self/clear_refs");
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1 && clear.flush();
}

// A thread of the test's own that ticks beside the GUI thread at the same
// pace, waiting for nothing else: its longest gap is what the machine, as
// loaded as it is then, takes from any thread.
class BareTicks
{
public:
    explicit BareTicks(int intervalMs)
        : mThread([this, intervalMs]() {
            QElapsedTimer clock;
            clock.start();
            qint64 last = 0;
            while (!mStop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
                const qint64 now = clock.elapsed();
                mLongest = qMax(mLongest.load(), now - last);
                last = now;
            }
        })
    {
    }
    ~BareTicks() { stop(); }
    BareTicks(const BareTicks &) = delete;
    BareTicks &operator=(const BareTicks &) = delete;
    void stop()
    {
        mStop = true;
        if (mThread.joinable())
            mThread.join();
    }
    qint64 longestMs() const { return mLongest; }

private:
    std::atomic<bool> mStop{false};
    std::atomic<qint64> mLongest{0};
    std::thread mThread;
};

} // namespace

void TestPictureFile::largeFileIsReadAside_data()
{
    // What the group, one no participant reads, starts with; then a piece,
    // numbered, again and again.
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("short keys") << QByteArray() << QByteArray("k%1=1\n") << false;
    QTest::newRow("keys as a picture's")
        << QByteArray() << QByteArray("1\\tools\\%1\\brush\\texture0={6f1c2a4e-0b7d-4c39-9a51-2e8f3d7c1b60}\n") << true;
    // One value, a list of short items: every item a text of its own.
    QTest::newRow("one long comma list") << QByteArray("list=") << QByteArray("1, ") << false;
    // A shape's points as a picture holds them: lines of many numbers each.
    QByteArray points;
    for (int i = 0; i < 200; ++i)
        points += QByteArray::number(0.5 + i * 0.00123457, 'g', 6) + ", "
            + QByteArray::number(-0.25 - i * 0.001234, 'g', 6) + (i < 199 ? ", " : "");
    QTest::newRow("long point lists") << QByteArray() << "1\\tools\\%1\\vertex-array=" + points + '\n' << true;
}

void TestPictureFile::largeFileIsReadAside()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, piece);
    QFETCH(bool, loaded);
    // Large enough that reading it on the GUI thread would hold it for
    // seconds, and that many times its size in memory would show.
    const int size = 24 * 1024 * 1024;
    QByteArray text("[qnk]\nversion=1\nvalues=0\n\n[extra]\n" + head);
    text.reserve(size + piece.size() + 100);
    for (int i = 0; text.size() < size; ++i)
        text += QByteArray(piece).replace("%1", QByteArray::number(i));
    const QString file = filePath("large.qnk");
    QVERIFY(writeFileBytes(file, text));
    const qint64 fileBytes = text.size();
    text = QByteArray();

    ScriptedDocument document(nullptr, &mParticipants, [this] { startPicture(); });
    QSignalSpy ended(&document, &PictureDocument::loadFinished);
    // The GUI thread goes on meanwhile: the longest time between a timer's ticks.
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticks;
    ticks.setInterval(10);
    connect(&ticks, &QTimer::timeout, this, [&]() {
        longestGap = qMax(longestGap, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
    });
    QVERIFY(resetResidentPeak());
    const qint64 before = residentBytes("VmRSS:");
    QVERIFY(before > 0);
    if (!loaded)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Picture \".*large\\.qnk\" refused: \\d+ lines and \\d+ list items in"));
    clock.start();
    ticks.start();
    BareTicks bare(ticks.interval());
    QVERIFY(document.loadAndTell(file));
    QVERIFY(ended.wait(120000));
    ticks.stop();
    bare.stop();
    const qint64 loadMs = clock.elapsed();
    const qint64 peak = residentBytes("VmHWM:") - before;
    qInfo().noquote() << QStringLiteral("%1 bytes read in %2 ms: memory grew by %3 bytes at most, the GUI thread's "
                                        "longest pause %4 ms, a bare thread's beside it %5 ms")
                             .arg(fileBytes)
                             .arg(loadMs)
                             .arg(peak)
                             .arg(longestGap)
                             .arg(bare.longestMs());
    QCOMPARE(ended.first().at(1).toBool(), loaded);
    QCOMPARE(document.mWarnings.size(), loaded ? 0 : 1);
    // The reader's bound on the values' memory, the file's bytes and room.
    QVERIFY2(peak < (PictureFile::MaxMemoryFactor + 2) * fileBytes + BuildCost::SetAsideBytes,
             qPrintable(QString::number(peak)));
    // The GUI thread went on for most of the load, in any build: a read on
    // it would hold it for the whole load.
    QVERIFY2(longestGap < bare.longestMs() + loadMs / 2, qPrintable(QString::number(longestGap)));
}

void TestPictureFile::fileWorkLeavesTheGuiThread_data()
{
    // A load or a save through the document that the file refuses: the
    // thread that found out says so in the log.
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("said");
    QTest::newRow("load") << false << "LOAD: Header not found";
    QTest::newRow("save") << true << "not saved: ";
}

void TestPictureFile::fileWorkLeavesTheGuiThread()
{
    QFETCH(bool, save);
    QFETCH(QString, said);
    QVERIFY(writeFileBytes(filePath("blocker"), QByteArray()));
    QVERIFY(writeFileBytes(filePath("foreign.qnk"), "[other]\nkey=1\n"));
    ScriptedDocument document(nullptr, &mParticipants, [this] { startPicture(); });
    document.mSaveAnswers = QStringList{filePath("blocker/picture.qnk")};
    const WarningLog log;
    QVERIFY(!(save ? document.saveAndWait(true) : document.loadAndWait(filePath("foreign.qnk"))));
    QCOMPARE(log.warnings().filter(said).size(), 1);
    QVERIFY2(log.guiThreadWarnings().filter(said).isEmpty(), qPrintable(log.guiThreadWarnings().join('\n')));
    QCOMPARE(document.mWarnings.size(), 1);
}

void TestPictureFile::failedSaveKeepsPicture_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("folder is a file") << "blocker/picture.qnk";
    QTest::newRow("a folder in the way") << "folder.qnk";
}

void TestPictureFile::failedSaveKeepsPicture()
{
    QFETCH(QString, target);
    QVERIFY(writeFileBytes(filePath("blocker"), QByteArray()));
    QVERIFY(QDir(mFolder.path()).mkpath("folder.qnk"));
    const QString previous = filePath("kept.qnk");
    QVERIFY(writeFileBytes(previous, "[qnk]\nversion=1\n"));

    ScriptedDocument document(nullptr, &mParticipants, [this] { startPicture(); });
    // A first save that works, then an unsaved change.
    document.mSaveAnswers = QStringList{filePath("first.qnk")};
    QVERIFY(document.saveAndWait(true));
    const qint64 savedAt = document.lastSaveTime();
    app()->undoStack()->push(new QUndoCommand("an unsaved change"));

    document.mSaveAnswers = QStringList{filePath(target)};
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not saved: "));
    QVERIFY(!document.saveAndWait(true));
    QCOMPARE(document.mWarnings.size(), 1);
    QVERIFY2(!document.mWarnings.first().contains("Unknown error"), qPrintable(document.mWarnings.first()));
    QCOMPARE(document.path(), filePath("first.qnk"));
    QCOMPARE(document.lastSaveTime(), savedAt);
    QVERIFY(!app()->undoStack()->isClean());
    QCOMPARE(fileBytes(previous), QByteArray("[qnk]\nversion=1\n"));
    QVERIFY(QFileInfo(filePath("folder.qnk")).isDir());
    // Quitting now still asks, and a cancelled question keeps the window.
    QVERIFY(!document.confirmDiscard("quit?"));
    QCOMPARE(document.mQuestions, 1);
}

void TestPictureFile::draftLiesBesideTheTarget()
{
    // The temporary folder is not used: a save works without one, and leaves
    // nothing but the picture.
    QVERIFY(writeFileBytes(filePath("blocker"), QByteArray()));
    QDir pictures(mFolder.path());
    QVERIFY(pictures.mkpath("pictures"));
    QVERIFY(pictures.cd("pictures"));
    const QByteArray temporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(filePath("blocker")));
    const bool saved = PictureFile::save(pictures.filePath("show.qnk"), mParticipants);
    qputenv("TMPDIR", temporary);
    QVERIFY(saved);
    QCOMPARE(pictures.entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{"show.qnk"});
}

void TestPictureFile::leftoverDraftsAreRemoved_data()
{
    // Copies a user keeps beside the picture last saved, with names a draft
    // of another program's or an older version's might have.
    QTest::addColumn<QString>("copy");
    for (const char *name : {"show.qnk.Backup", "show.qnk.Copy01", "show.qnk.2024v1", "show.qnk.backup",
                             "show.qnk.Ab12cD", ".show.qnk.Ab12cD", ".show.qnk.quenwick"})
        QTest::newRow(name) << QString(name);
}

void TestPictureFile::leftoverDraftsAreRemoved()
{
    QFETCH(QString, copy);
    const QDir folder(filePath(QStringLiteral("drafts %1").arg(QTest::currentDataTag())));
    QVERIFY(folder.mkpath("."));
    const QString picture = folder.filePath("show.qnk");
    const QByteArray saved("[qnk]\nversion=1\n");
    QVERIFY(writeFileBytes(picture, saved));
    QVERIFY(writeFileBytes(folder.filePath(copy), "the user's"));
    // What a save killed mid-way leaves beside the picture last saved.
    const QString draft = cutShortSave(picture);
    QVERIFY(!draft.isEmpty());
    QSettings().setValue("PictureSaveDirectory", folder.path());
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("Removed the draft .*" + QRegularExpression::escape(draft)));
    ScriptedDocument document(nullptr, &mParticipants, [this] { startPicture(); });
    // Looked at on the thread pool.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(draft), 20000);
    QCOMPARE(fileBytes(folder.filePath(copy)), QByteArray("the user's"));
    QCOMPARE(fileBytes(picture), saved);
}

void TestPictureFile::oldDraftFoldersAreRemoved()
{
    // Earlier versions drafted in "Quenwick-XXXXXX" folders of the temporary
    // folder: those holding only such drafts, untouched for an hour, go. A
    // temporary folder of this test's own, so that another test's program
    // starting meanwhile cannot remove the leftover first.
    QTemporaryDir temporary;
    const QByteArray systemTemporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    const auto restore = qScopeGuard([&systemTemporary] {
        if (systemTemporary.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", systemTemporary);
    });
    QCOMPARE(QDir::tempPath(), temporary.path());
    const auto folder = [](const QStringList &files, int minutesOld) {
        QTemporaryDir dir(QDir::tempPath() + "/Quenwick-XXXXXX");
        dir.setAutoRemove(false);
        const timeval old[2] = {{time(nullptr) - minutesOld * 60, 0}, {time(nullptr) - minutesOld * 60, 0}};
        for (const QString &file : files) {
            writeFileBytes(dir.filePath(file), "[qnk]\nver");
            utimes(QFile::encodeName(dir.filePath(file)).constData(), old);
        }
        utimes(QFile::encodeName(dir.path()).constData(), old);
        return dir.path();
    };
    const QString leftover = folder({"picture.qnk"}, 120);
    const QStringList kept{folder({"kept.qnk"}, 10), folder({"picture.qnk", "notes.txt"}, 120), folder({}, 120)};
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("Removed the draft folder .*" + QFileInfo(leftover).fileName()));
    ScriptedDocument document(nullptr, &mParticipants, [this] { startPicture(); });
    // Looked at on the thread pool.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(leftover), 20000);
    for (const QString &path : kept) {
        QVERIFY2(QFileInfo(path).isDir(), qPrintable(path));
        QDir(path).removeRecursively();
    }
}

void TestPictureFile::typedNameGetsTheExtension_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << "show1"
                                  << "show1.qnk";
    QTest::newRow("with the extension") << "show2.qnk"
                                        << "show2.qnk";
    QTest::newRow("another extension") << "show3.old"
                                       << "show3.old";
    QTest::newRow("a dot in the folder's name") << "v1.2/show4"
                                                << "v1.2/show4.qnk";
}

void TestPictureFile::typedNameGetsTheExtension()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QVERIFY(QDir(mFolder.path()).mkpath("v1.2"));
    ScriptedDocument document(nullptr, &mParticipants, [this] { startPicture(); });
    document.mSaveAnswers = QStringList{filePath(typed)};
    QVERIFY(document.saveAndWait(true));
    QCOMPARE(document.path(), filePath(written));
    QVERIFY(QFileInfo(filePath(written)).isFile());
    // The Open dialog starts where the picture was saved.
    QCOMPARE(QSettings().value("PictureLoadDirectory").toString(), QFileInfo(filePath(written)).absolutePath());
}

void TestPictureFile::refusedPictureSaysWhere_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a stray line") << QByteArray("; by hand\n[qnk]\nversion=1\nlayers\n")
                                  << "line 4: neither a section, a key with its value nor a comment";
    QTest::newRow("no qnk section") << QByteArray("[Desktop Entry]\nName=x\n") << "no [qnk] section";
    QTest::newRow("a text file") << QByteArray("Dear all,\nthe show starts at eight.\n")
                                 << "it has no [qnk] section, so it is no picture";
    QTest::newRow("records without the header")
        << QByteArray("[layer-tree]\nid=3\n") << "it is damaged: it holds picture records but not the [qnk] section";
    QTest::newRow("missing file") << QByteArray() << "there is no such file";
}

void TestPictureFile::refusedPictureSaysWhere()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString file = filePath(QString(QTest::currentDataTag()) + ".qnk");
    if (!content.isEmpty())
        QVERIFY(writeFileBytes(file, content));
    ScriptedDocument document(nullptr, &mParticipants, [this] { startPicture(); });
    document.mOpenAnswers = QStringList{file};
    document.open();
    QVERIFY(document.settled());
    QCOMPARE(document.mWarnings.size(), 1);
    QVERIFY2(document.mWarnings.first().contains(file) && document.mWarnings.first().contains(reason),
             qPrintable(document.mWarnings.first()));
    // A file that is no picture is not told where it differs from one.
    QVERIFY2(reason.contains("line") || !document.mWarnings.first().contains("line"),
             qPrintable(document.mWarnings.first()));
    QCOMPARE(document.path(), QString());
}

void TestPictureFile::onlyPlainPictureIsRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("pipe") << "pipe";
    QTest::newRow("link to a device") << "link to a device";
    QTest::newRow("folder") << "folder";
}

void TestPictureFile::onlyPlainPictureIsRead()
{
    QFETCH(QString, kind);
    const QString file = makeInPlaceOfFile(kind, filePath("named " + kind + ".qnk"));
    QVERIFY(!file.isEmpty());
    ScriptedDocument document(nullptr, &mParticipants, [this] { startPicture(); });
    document.mOpenAnswers = QStringList{file};
    PipeWatch pipe(file);
    document.open();
    QVERIFY(document.settled());
    QVERIFY2(!pipe.stop(), "the picture's opening waited for a writer");
    QCOMPARE(document.mWarnings,
             QStringList{QStringLiteral("The picture \"%1\" could not be loaded: it can't be opened: it is not a plain "
                                        "file (a folder, a pipe or a device) and is not read.")
                             .arg(file)});
    QCOMPARE(document.path(), QString());
}

void TestPictureFile::oversizedFileIsRefusedUnread_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("an ordinary picture") << qint64(0) << true;
    // Sparse: the file's length takes no room on the disk.
    QTest::newRow("a picture grown one byte past the bound") << PictureFile::MaxFileBytes + 1 << false;
}

void TestPictureFile::oversizedFileIsRefusedUnread()
{
    QFETCH(qint64, size);
    QFETCH(bool, loaded);
    const QString file = filePath("grown.qnk");
    QVERIFY(writeFileBytes(file, "[qnk]\nversion=1\nvalues=0\n"));
    if (size > 0) {
        QFile grown(file);
        QVERIFY(grown.resize(size));
    }
    int started = 0;
    ScriptedDocument document(nullptr, &mParticipants, [this, &started] {
        ++started;
        startPicture();
    });
    if (!loaded)
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("Picture \"%1\" not loaded: %2 bytes, more than the %3 a "
                                                       "picture may take")
                                            .arg(file)
                                            .arg(size)
                                            .arg(PictureFile::MaxFileBytes)));
    QCOMPARE(document.loadAndWait(file), loaded);
    QCOMPARE(started, loaded ? 1 : 0);
    const QStringList told = loaded ? QStringList()
                                    : QStringList{QStringLiteral("The picture \"%1\" could not be loaded: it takes "
                                                                 "more than 256 MiB, far more than any picture, so it "
                                                                 "is not read.")
                                                      .arg(file)};
    QCOMPARE(document.mWarnings, told);
}

void TestPictureFile::pictureReadInPartIsTold()
{
    // Layers nested 40 levels deep: those below 32 levels are not read.
    QByteArray text("[qnk]\nversion=1\n\n[layer-tree]\nid=41\n");
    QByteArray prefix;
    for (int level = 1; level <= 40; ++level) {
        text += prefix + "child\\size=1\n" + prefix + "child\\1\\id=" + QByteArray::number(level) + "\n";
        prefix += "child\\1\\";
    }
    const QString file = filePath("deep.qnk");
    QVERIFY(writeFileBytes(file, text));
    ScriptedDocument document(nullptr, &mParticipants, [this] { startPicture(); });
    QTest::ignoreMessage(QtWarningMsg, "Layer tree: layers nested deeper than 32 levels are not read");
    QVERIFY(document.loadAndWait(file));
    QCOMPARE(document.mWarnings.size(), 1);
    const QString told = document.mWarnings.first();
    QVERIFY2(told.contains(file) && told.contains("not all of it") && told.contains("nested deeper than 32 levels"),
             qPrintable(told));
    QCOMPARE(tree().size(), 32);
}

void TestPictureFile::saveOfNewPictureAsksForName()
{
    ScriptedDocument document(nullptr, &mParticipants, [this] { startPicture(); });
    QSignalSpy pathChanges(&document, &PictureDocument::pathChanged);
    app()->undoStack()->push(new QUndoCommand("a change"));
    const QStringList files = QDir(mFolder.path()).entryList();
    document.save();
    QVERIFY(document.settled());
    QCOMPARE(document.mSaveDialogs, 1);
    QVERIFY(pathChanges.isEmpty());
    QCOMPARE(document.lastSaveTime(), qint64(0));
    QCOMPARE(QDir(mFolder.path()).entryList(), files);

    document.mSaveAnswers = QStringList{filePath("named.qnk")};
    QVERIFY(document.saveAndWait());
    QCOMPARE(document.path(), filePath("named.qnk"));
    QCOMPARE(pathChanges.size(), 1);
    QVERIFY(document.lastSaveTime() > 0);
    QVERIFY(app()->undoStack()->isClean());
    QCOMPARE(QSettings().value("PictureSaveDirectory").toString(), mFolder.path());
}

void TestPictureFile::loadActionAsksOnce_data()
{
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<QStringList>("saveAnswers");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("yes") << Answers{QMessageBox::Yes} << QStringList{} << true;
    QTest::newRow("cancel") << Answers{QMessageBox::Cancel} << QStringList{} << false;
    QTest::newRow("save, then cancel the name") << Answers{QMessageBox::Save} << QStringList{} << false;
    QTest::newRow("save under a name") << Answers{QMessageBox::Save} << QStringList{"saved.qnk"} << true;
}

void TestPictureFile::loadActionAsksOnce()
{
    QFETCH(Answers, answers);
    QFETCH(QStringList, saveAnswers);
    QFETCH(bool, loaded);
    RecordingParticipant marker("marker");
    QVERIFY(PictureFile::save(filePath("other.qnk"), {mPanel, &marker}));
    mParticipants.append(&marker);
    app()->undoStack()->push(new QUndoCommand("a change"));

    ScriptedDocument document(nullptr, &mParticipants, [this] { startPicture(); });
    document.mQuestionAnswers = answers;
    for (const QString &name : saveAnswers)
        document.mSaveAnswers << filePath(name);
    document.mOpenAnswers = QStringList{filePath("other.qnk")};
    document.open();
    QVERIFY(document.settled());
    QCOMPARE(document.mQuestions, 1);
    QCOMPARE(document.path(), loaded ? filePath("other.qnk") : QString());
    QCOMPARE(marker.mCalls.size(), loaded ? 4 : 0);
    if (loaded)
        QCOMPARE(QSettings().value("PictureLoadDirectory").toString(), mFolder.path());
}

void TestPictureFile::saveEndingAfterAnotherPictureNamesNone_data()
{
    // Whether a picture is loaded, else a new one started, while the save
    // is still being written.
    QTest::addColumn<bool>("load");
    QTest::newRow("Save As, then Load") << true;
    QTest::newRow("Save As, then New") << false;
}

void TestPictureFile::saveEndingAfterAnotherPictureNamesNone()
{
    QFETCH(bool, load);
    RecordingParticipant marker("marker");
    const QString loaded = filePath("loaded.qnk");
    QVERIFY(PictureFile::save(loaded, {mPanel, &marker}));
    mParticipants.append(&marker);
    QVERIFY(QDir(mFolder.path()).mkpath("saves"));
    const QString saved = filePath("saves/saved.qnk");
    ScriptedDocument document(nullptr, &mParticipants, [this] { startPicture(); });
    app()->undoStack()->push(new QUndoCommand("a change"));
    // The save's folder holds it until the other picture is shown.
    HeldFolder held(filePath("saves"));
    QVERIFY(held.isHeld());
    QSignalSpy ended(&document, &PictureDocument::saveFinished);
    document.mSaveAnswers = QStringList{saved};
    document.saveAs();
    QTRY_COMPARE_WITH_TIMEOUT(document.mSaveDialogs, 1, 30000);
    if (load) {
        document.mQuestionAnswers = Answers{QMessageBox::Yes};
        document.mOpenAnswers = QStringList{loaded};
        QSignalSpy read(&document, &PictureDocument::loadFinished);
        document.open();
        QVERIFY(read.wait(60000));
        QVERIFY(read.first().at(1).toBool());
    } else {
        document.newPicture();
    }
    QVERIFY(ended.isEmpty());
    held.release();
    QVERIFY(document.settled());
    QCOMPARE(ended.size(), 1);
    QVERIFY(ended.first().at(1).toBool());
    QVERIFY(QFileInfo::exists(saved));
    // The picture shown keeps its own name: Save writes it there, or asks.
    QCOMPARE(document.path(), load ? loaded : QString());
    app()->undoStack()->push(new QUndoCommand("another change"));
    const QByteArray savedBytes = fileBytes(saved);
    document.mSaveAnswers = QStringList{filePath("asked.qnk")};
    QVERIFY(document.saveAndWait());
    QCOMPARE(document.mSaveDialogs, load ? 1 : 2);
    QCOMPARE(fileBytes(saved), savedBytes);
}

void TestPictureFile::editDuringALoadIsAskedAbout_data()
{
    // Whether the edit is undone before the file is read, the answers to the
    // question, whether the file is then loaded.
    QTest::addColumn<bool>("undone");
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("Yes") << false << Answers{QMessageBox::Yes} << true;
    QTest::newRow("Cancel") << false << Answers{QMessageBox::Cancel} << false;
    QTest::newRow("Save") << false << Answers{QMessageBox::Save} << true;
    QTest::newRow("undone: nothing to ask") << true << Answers{} << true;
}

void TestPictureFile::editDuringALoadIsAskedAbout()
{
    QFETCH(bool, undone);
    QFETCH(Answers, answers);
    QFETCH(bool, loaded);
    RecordingParticipant marker("marker");
    const QString file = filePath("other.qnk");
    QVERIFY(PictureFile::save(file, {mPanel, &marker}));
    mParticipants.append(&marker);
    ScriptedDocument document(nullptr, &mParticipants, [this] { startPicture(); });
    document.mQuestionAnswers = answers;
    const QString kept = filePath(QStringLiteral("%1 kept.qnk").arg(QTest::currentDataTag()));
    document.mSaveAnswers = QStringList{kept};
    QSignalSpy ended(&document, &PictureDocument::loadFinished);
    QVERIFY(document.loadAndTell(file));
    // The read's answer comes through the event loop: after this edit.
    app()->undoStack()->push(new QUndoCommand("an edit"));
    if (undone)
        app()->undoStack()->undo();
    QVERIFY(ended.wait(60000));
    QVERIFY(document.settled());
    QCOMPARE(document.mQuestions, undone ? 0 : 1);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().at(1).toBool(), loaded);
    QCOMPARE(marker.mCalls.size(), loaded ? 4 : 0);
    // The edit is kept when the picture is.
    QCOMPARE(app()->undoStack()->count(), loaded ? 0 : 1);
    QCOMPARE(QFileInfo::exists(kept), answers == Answers{QMessageBox::Save});
    QVERIFY(document.mWarnings.isEmpty());
}

void TestPictureFile::laterLoadReplacesAHeldOne()
{
    RecordingParticipant marker("marker");
    QVERIFY(QDir(mFolder.path()).mkpath("held"));
    const QString first = filePath("held/first.qnk");
    const QString second = filePath("second.qnk");
    QVERIFY(PictureFile::save(first, {mPanel, &marker}));
    QVERIFY(PictureFile::save(second, {mPanel, &marker}));
    mParticipants.append(&marker);
    ScriptedDocument document(nullptr, &mParticipants, [this] { startPicture(); });
    HeldFolder held(filePath("held"));
    QVERIFY(held.isHeld());
    QSignalSpy ended(&document, &PictureDocument::loadFinished);
    QVERIFY(document.loadAndTell(first));
    QVERIFY(document.isLoading());
    QVERIFY(document.loadAndWait(second));
    QCOMPARE(marker.mCalls.size(), 4);
    QVERIFY(document.mWarnings.isEmpty());
    // Once the folder answers, the load replaced is not taken.
    held.release();
    bool behind = false;
    FileService::ask<bool>(
        &document, first, FileService::Urgency::User, []() { return true; }, [&behind](bool) { behind = true; });
    QTRY_VERIFY_WITH_TIMEOUT(behind, 30000);
    QVERIFY(document.settled());
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().at(0).toString(), second);
    QCOMPARE(marker.mCalls.size(), 4);
}

void TestPictureFile::savesToOneFileEndInOrder()
{
    RecordingParticipant marker("first");
    mParticipants.append(&marker);
    QVERIFY(QDir(mFolder.path()).mkpath("held"));
    const QString file = filePath("held/show.qnk");
    ScriptedDocument document(nullptr, &mParticipants, [this] { startPicture(); });
    HeldFolder held(filePath("held"));
    QVERIFY(held.isHeld());
    QSignalSpy ended(&document, &PictureDocument::saveFinished);
    // Three saves to one file, the picture changed before each: the first
    // waits behind the held task, the second for the first, and the third
    // takes the second's place.
    document.mSaveAnswers = QStringList{file, file, file};
    QByteArray newest;
    for (const char *name : {"first", "second", "third"}) {
        marker.mName = name;
        app()->undoStack()->push(new QUndoCommand(name));
        const int dialogs = document.mSaveDialogs;
        document.saveAs();
        QTRY_COMPARE_WITH_TIMEOUT(document.mSaveDialogs, dialogs + 1, 30000);
        newest = PictureFile::compose(mParticipants);
    }
    // The user hears that the drive does not answer, once.
    QTRY_COMPARE_WITH_TIMEOUT(document.mWarnings.size(), 1, 30000);
    QVERIFY2(document.mWarnings.first().contains("does not answer"), qPrintable(document.mWarnings.first()));
    QVERIFY(ended.isEmpty());
    QVERIFY(document.isSaving());
    QVERIFY(!app()->undoStack()->isClean());
    held.release();
    QVERIFY(document.settled());
    QCOMPARE(ended.size(), 2);
    QCOMPARE(fileBytes(file), newest);
    QVERIFY(app()->undoStack()->isClean());
    QCOMPARE(document.path(), file);
    QCOMPARE(document.mWarnings.size(), 1);
}

void TestPictureFile::saveDuringSaveAsWritesTheNamedFile_data()
{
    // How the picture is saved while Save As writes it: Save, or the quit's
    // question answered with Save.
    QTest::addColumn<bool>("quit");
    QTest::newRow("Save") << false;
    QTest::newRow("quit, Save") << true;
}

void TestPictureFile::saveDuringSaveAsWritesTheNamedFile()
{
    QFETCH(bool, quit);
    RecordingParticipant marker("template");
    const QString loaded = filePath(QStringLiteral("template %1.qnk").arg(QTest::currentDataTag()));
    QVERIFY(PictureFile::save(loaded, {mPanel, &marker}));
    const QByteArray loadedBytes = fileBytes(loaded);
    mParticipants.append(&marker);
    QVERIFY(QDir(mFolder.path()).mkpath("slow share"));
    const QString named = filePath(QStringLiteral("slow share/show %1.qnk").arg(QTest::currentDataTag()));
    ScriptedDocument document(nullptr, &mParticipants, [this] { startPicture(); });
    document.mOpenAnswers = QStringList{loaded};
    document.open();
    QVERIFY(document.settled());
    QCOMPARE(document.path(), loaded);
    marker.mName = "edited";
    app()->undoStack()->push(new QUndoCommand("an edit"));
    // Save As to a share that answers late: its write waits there.
    HeldFolder held(filePath("slow share"));
    QVERIFY(held.isHeld());
    document.mSaveAnswers = QStringList{named};
    document.saveAs();
    QTRY_COMPARE_WITH_TIMEOUT(document.mSaveDialogs, 1, 30000);
    QVERIFY(document.isSaving());
    bool afterSave = false;
    if (quit) {
        document.mQuestionAnswers = Answers{QMessageBox::Save};
        QVERIFY(!document.confirmDiscard("quit?", [&afterSave]() { afterSave = true; }));
    } else {
        document.save();
    }
    const QByteArray picture = PictureFile::compose(mParticipants);
    held.release();
    QVERIFY(document.settled());
    // The file the user named holds the picture; the one it came from is as
    // it was, and no second name was asked for.
    QCOMPARE(fileBytes(loaded), loadedBytes);
    QCOMPARE(fileBytes(named), picture);
    QCOMPARE(document.path(), named);
    QCOMPARE(document.mSaveDialogs, 1);
    QVERIFY(app()->undoStack()->isClean());
    QCOMPARE(afterSave, quit);
}

void TestPictureFile::heldLoadIsTold()
{
    QVERIFY(QDir(mFolder.path()).mkpath("dead share"));
    const QString file = filePath("dead share/show.qnk");
    QVERIFY(PictureFile::save(file, mParticipants));
    ScriptedDocument document(nullptr, &mParticipants, [this] { startPicture(); });
    HeldFolder held(filePath("dead share"));
    QVERIFY(held.isHeld());
    QTest::ignoreMessage(QtWarningMsg, QStringLiteral("Picture \"%1\" is still being read").arg(file).toUtf8());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(document.loadAndTell(file));
    QTRY_COMPARE_WITH_TIMEOUT(document.mWarnings.size(), 1, 30000);
    QVERIFY2(clock.elapsed() < 12000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(document.mWarnings.first().contains(QStringLiteral("\"%1\" is still being read").arg(file)),
             qPrintable(document.mWarnings.first()));
    QVERIFY(document.isLoading());
    // Once the share answers, the picture is read, and nothing more told.
    QSignalSpy ended(&document, &PictureDocument::loadFinished);
    held.release();
    QVERIFY(ended.wait(60000));
    QVERIFY(ended.first().at(1).toBool());
    QCOMPARE(document.mWarnings.size(), 1);
}

void TestPictureFile::programTellsOfAPictureNotLoaded_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("log");
    QTest::addColumn<bool>("welcome");
    const QByteArray inPart("[qnk]\nversion=1\n[layer-tree]\nchild\\size=3\nchild\\1\\id=1\n");
    QTest::newRow("missing") << QByteArray() << "Picture %1 not loaded" << false;
    QTest::newRow("read in part") << inPart << "Picture %1 loaded" << false;
    // The work area brings OpenGL up, and reads the picture, while the
    // welcome dialog is open.
    QTest::newRow("missing, welcome dialog") << QByteArray() << "Picture %1 not loaded" << true;
    QTest::newRow("read in part, welcome dialog") << inPart << "Picture %1 loaded" << true;
}

void TestPictureFile::programTellsOfAPictureNotLoaded()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, log);
    QFETCH(bool, welcome);
    const QString file = filePath(QString(QTest::currentDataTag()).replace(", ", " ") + ".qnk");
    if (!content.isEmpty())
        QVERIFY(writeFileBytes(file, content));
    ProgramRunner runner;
    if (welcome)
        QSettings(runner.settingsFile(), QSettings::IniFormat).remove("StartupDialog");
    const auto isBox = [](const QString &title) { return title == "Picture"; };
    QVERIFY(runner.start({file}));
    if (welcome) {
        // Read while the welcome dialog is open: the box waits for it, so
        // it never lies beneath that modal dialog out of reach.
        QVERIFY(runner.waitForWindow([](const QString &title) { return title == "Welcome to Quenwick"; }));
        QVERIFY(runner.waitForLog(log.arg(file)));
        QVERIFY2(!QTest::qWaitFor([&]() { return !runner.grabWindow(isBox).isNull(); }, 3000),
                 "the picture's box came up while the welcome dialog was open");
        QVERIFY(runner.closeWindow([](const QString &title) { return title == "Welcome to Quenwick"; }));
    }
    QVERIFY(runner.waitForLog(log.arg(file)));
    // The main window is up: the user is told in a box of its own, which
    // leaves the window free to close.
    QVERIFY(runner.waitForWindow(isBox));
    QVERIFY(runner.closeMainWindow());
    QCOMPARE(runner.exitCode(), 0);
}

void TestPictureFile::programShowsASavedPicture_data()
{
    QTest::addColumn<bool>("welcome");
    QTest::newRow("started straight away") << false;
    // The work area may bring OpenGL up, and read the picture, while the
    // welcome box is open, before the outputs open.
    QTest::newRow("after the welcome box") << true;
}

void TestPictureFile::programShowsASavedPicture()
{
    QFETCH(bool, welcome);
    // Red over everything below a group whose one layer lays blue over the
    // left half at half opacity.
    mPanel->clear();
    QSharedPointer<Layer> back(new Layer());
    back->setObjectName("Back");
    mPanel->addLayer(back, 1, 0, 0);
    back->addTool(polygon(QRectF(0, 0, 1, 1), Qt::red));
    QSharedPointer<Layer> group(new Layer());
    group->setObjectName("Group");
    mPanel->addLayer(group, 2, 0, 0);
    QSharedPointer<Layer> half(new Layer());
    half->setObjectName("Half");
    mPanel->addLayer(half, 3, 2, 0);
    half->addTool(polygon(QRectF(0, 0, 0.5, 1), Qt::blue));
    half->setOpacity(0.5);
    app()->undoStack()->push(new QUndoCommand("a change"));
    ScriptedDocument document(nullptr, &mParticipants, [this] { startPicture(); });
    document.mSaveAnswers = QStringList{filePath("shown.qnk")};
    QVERIFY(document.saveAndWait());

    ProgramRunner runner;
    // An "output" folder in the working folder receives the last frame.
    QVERIFY(QDir(runner.root()).mkdir("output"));
    if (welcome)
        QSettings(runner.settingsFile(), QSettings::IniFormat).remove("StartupDialog");
    QVERIFY(runner.start({filePath("shown.qnk")}));
    if (welcome)
        QVERIFY(runner.closeWindow([](const QString &title) { return title == "Welcome to Quenwick"; }));
    QVERIFY(runner.waitForLog(QStringLiteral("Picture %1 loaded").arg(filePath("shown.qnk"))));
    // Until the output shows the picture: on a loaded machine its first frame comes late.
    const auto showsPicture = [](const QImage &frame) {
        const int x = frame.width() / 4;
        const int y = frame.height() / 2;
        return !frame.isNull() && fuzzyColour(frame.pixel(x, y), qRgb(128, 0, 128))
            && fuzzyColour(frame.pixel(3 * x, y), qRgb(255, 0, 0));
    };
    const auto isOutput = [](const QString &title) { return title == QStringLiteral("Quenwick - Output"); };
    QTRY_VERIFY_WITH_TIMEOUT(showsPicture(runner.grabWindow(isOutput)), 30000);
    QVERIFY(runner.sendSignal(SIGTERM));
    QVERIFY(runner.waitForExit());
    const QStringList frames = QDir(runner.root() + "/output").entryList({"*.png"});
    QCOMPARE(frames.size(), 1);
    QVERIFY(showsPicture(QImage(runner.root() + "/output/" + frames.first())));
}

// The picture is read while the welcome box is up and its lines' texture
// arrives before the output opens: the lines take their width from the
// output once it has a size.
void TestPictureFile::programShowsTexturedLinesAfterTheWelcomeBox()
{
    QVERIFY(writeMagenta(filePath("lines.png")));
    TextureWidget library;
    TextureThumbnail *tile = opened(library.loadTexture(filePath("lines.png")));
    pick(library, tile);
    QVERIFY(tile->texture());
    mPanel->clear();
    QSharedPointer<Layer> layer(new Layer());
    mPanel->addLayer(layer, 1, 0, 0);
    // Axis-parallel lines, each with a point on its centre line to look at.
    const QList<QPair<ToolLine::LineType, QList<QPointF>>> lines{
        {ToolLine::Path, {{0.1, 0.1}, {0.5, 0.1}, {0.5, 0.3}}},
        {ToolLine::Loop, {{0.1, 0.5}, {0.4, 0.5}, {0.4, 0.9}, {0.1, 0.9}}},
        {ToolLine::Rays, {{0.6, 0.9}, {0.6, 0.5}, {0.9, 0.9}}},
    };
    const QList<QPointF> onLines{{0.3, 0.1}, {0.5, 0.2}, {0.25, 0.5}, {0.4, 0.7}, {0.1, 0.7}, {0.6, 0.7}, {0.75, 0.9}};
    for (const auto &entry : lines) {
        const QSharedPointer<Tool> shape = line(entry.first, entry.second, Qt::white);
        shape->brush().setTexture1(tile->texture());
        shape->redraw(PictureSize);
        layer->addTool(shape);
    }
    QVERIFY(PictureFile::save(filePath("lines.qnk"), {&library, mPanel}));
    startPicture();

    ProgramRunner runner;
    QSettings(runner.settingsFile(), QSettings::IniFormat).remove("StartupDialog");
    QVERIFY(runner.start({filePath("lines.qnk")}));
    QVERIFY(runner.waitForLog(QStringLiteral("Picture %1 loaded").arg(filePath("lines.qnk"))));
    QVERIFY(runner.waitForLog(QStringLiteral("Texture opened: %1").arg(filePath("lines.png"))));
    QVERIFY(runner.closeWindow([](const QString &title) { return title == "Welcome to Quenwick"; }));
    // The points of the output's frame off the lines' colour; on a loaded
    // machine the first frame comes late.
    const auto offLines = [&onLines](const QImage &frame) {
        if (frame.isNull())
            return QStringList{QStringLiteral("no output window")};
        QStringList off;
        for (const QPointF &p : onLines) {
            const QPoint at(int(p.x() * frame.width()), int(p.y() * frame.height()));
            if (!fuzzyColour(frame.pixel(at), qRgb(255, 0, 255)))
                off << pixelReport(frame, at.x(), at.y(), qRgb(255, 0, 255));
        }
        return off;
    };
    const auto isOutput = [](const QString &title) { return title == QStringLiteral("Quenwick - Output"); };
    QStringList off;
    waitUntil([&]() {
        off = offLines(runner.grabWindow(isOutput));
        return off.isEmpty();
    });
    QVERIFY2(off.isEmpty(), qPrintable(off.join(QStringLiteral("; "))));
    QVERIFY(runner.sendSignal(SIGTERM));
    QVERIFY(runner.waitForExit());
}

void TestPictureFile::removedTileEntryReloads_data()
{
    addLibraryRows();
}

void TestPictureFile::removedTileEntryReloads()
{
    // A shape keeps a library entry whose tile was removed; the picture
    // stores it, and a library without it gets it back on loading, so the
    // shape shows what it showed.
    QFETCH(QString, library);
    QVERIFY(writeMagenta(filePath("removed.png")));
    const QPoint centre(PictureSize.width() / 2, PictureSize.height() / 2);
    QRgb shown = 0;
    QUuid uuid;
    {
        QScopedPointer<QWidget> panel(makeLibrary(library));
        Thumbnail *tile = pickedTile(panel.data(), filePath("removed.png"));
        uuid = tile->uuid();
        const QSharedPointer<Tool> shape = polygon(QRectF(0, 0, 1, 1), Qt::white);
        giveTexture(shape, library, tile->texture());
        panel->findChild<QAbstractButton *>("mButtonRemove")->click();
        QVERIFY(!app()->findTexture(uuid));
        showShape(shape);
        shown = composed().pixel(centre);
        // Without its texture the shape would be white.
        QVERIFY(QColor(shown) != QColor(Qt::white));
        QVERIFY(PictureFile::save(filePath("removed.qnk"), {qobject_cast<PictureInterface *>(panel.data()), mPanel}));
        startPicture();
    }
    QScopedPointer<QWidget> panel(makeLibrary(library));
    QVERIFY(PictureFile::load(filePath("removed.qnk"), {qobject_cast<PictureInterface *>(panel.data()), mPanel},
                              [this] { startPicture(); })
            == PictureFile::Result::Loaded);
    QCOMPARE(panel->findChildren<Thumbnail *>().size(), 1);
    QCOMPARE(panel->findChild<Thumbnail *>()->uuid(), uuid);
    QList<QSharedPointer<Tool>> shapes;
    app()->currentLayer().dynamicCast<LayerBase>()->tools(shapes);
    QCOMPARE(shapes.size(), 1);
    // A texture comes from the thread pool once its file is open.
    QVERIFY(waitUntil([&]() { return !shapeTexture(shapes.first(), library).isNull(); }));
    QCOMPARE(shapeTexture(shapes.first(), library)->objectName(), uuid.toString());
    QCOMPARE(QColor(composed().pixel(centre)), QColor(shown));
}

void TestPictureFile::tileOfTheSameUuidStandsIn_data()
{
    QTest::addColumn<int>("removed");
    QTest::newRow("the first tile removed") << 0;
    QTest::newRow("the second tile removed") << 1;
}

// A library file may list one uuid twice (two tiles, red and blue): with
// either tile removed, a picture whose shape shows that uuid finds its
// texture through the other.
void TestPictureFile::tileOfTheSameUuidStandsIn()
{
    QFETCH(int, removed);
    const QUuid uuid = QUuid::createUuid();
    const QList<QColor> colours{Qt::red, Qt::blue};
    {
        QSettings library(filePath("textures.ini"), SettingsFormat::format());
        library.beginWriteArray(QStringLiteral("textures"));
        for (int i = 0; i < colours.size(); ++i) {
            QImage picture(16, 8, QImage::Format_RGB32);
            picture.fill(colours.at(i));
            const QString file = filePath(QStringLiteral("tile%1.png").arg(i));
            QVERIFY(picture.save(file));
            library.setArrayIndex(i);
            TextureRecord::writeElement(library, TextureEntry{uuid, file, picture, picture.size(), QUuid(), 1.0});
        }
        library.endArray();
    }
    TextureWidget panel;
    panel.loadTextures(QDir(mFolder.path()), QDir(mFolder.path()));
    const QList<TextureThumbnail *> tiles = panel.tiles();
    QCOMPARE(tiles.size(), 2);
    QCOMPARE(tiles.at(0)->uuid(), uuid);
    QCOMPARE(tiles.at(1)->uuid(), uuid);

    // The shape shows the tile about to be removed.
    TextureThumbnail *gone = tiles.at(removed);
    TextureThumbnail *kept = tiles.at(1 - removed);
    pick(panel, gone);
    const QSharedPointer<Tool> shape = polygon(QRectF(0, 0, 1, 1), Qt::white);
    shape->brush().setTexture1(gone->texture());
    mPanel->clear();
    QSharedPointer<Layer> layer(new Layer());
    mPanel->addLayer(layer, 1, 0, 0);
    layer->addTool(shape);
    QVERIFY(PictureFile::save(filePath("shared.qnk"), {&panel, mPanel}));
    startPicture();
    layer.reset();
    // The pick stays after the save; the user removes the tile.
    QCOMPARE(panel.currentTile(), gone);
    panel.findChild<QAbstractButton *>("mButtonRemove")->click();
    QCOMPARE(panel.tiles(), QList<TextureThumbnail *>{kept});

    QVERIFY(PictureFile::load(filePath("shared.qnk"), {&panel, mPanel}, [this] { startPicture(); })
            == PictureFile::Result::Loaded);
    // No tile is added: the kept one answers for the uuid.
    QCOMPARE(panel.tiles(), QList<TextureThumbnail *>{kept});
    QList<QSharedPointer<Tool>> shapes;
    app()->currentLayer().dynamicCast<LayerBase>()->tools(shapes);
    QCOMPARE(shapes.size(), 1);
    // A texture comes from the thread pool once its file is open.
    QVERIFY(waitUntil([&]() { return !shapes.first()->brush().texture1().isNull(); }));
    QCOMPARE(shapes.first()->brush().texture1(), kept->loadedTexture());
    const QPoint centre(PictureSize.width() / 2, PictureSize.height() / 2);
    QCOMPARE(QColor(composed().pixel(centre)), colours.at(1 - removed));
}

void TestPictureFile::missingVideoIsToldInTheUsersWords_data()
{
    QTest::addColumn<bool>("inLibrary");
    QTest::newRow("library keeps its tile") << true;
    QTest::newRow("library without it") << false;
}

void TestPictureFile::missingVideoIsToldInTheUsersWords()
{
    QFETCH(bool, inLibrary);
    if (!TestMedia::available())
        QSKIP("the ffmpeg command is not available");
    TestMedia media;
    const QString clip =
        media.make("clip.mp4", {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10", "-t", "1", "-pix_fmt", "yuv420p"});
    QVERIFY(!clip.isEmpty());
    QScopedPointer<ToldTextures> library(new ToldTextures);
    {
        TextureThumbnail *tile = opened(library->loadTexture(clip));
        pick(*library, tile);
        const QSharedPointer<Tool> shape = polygon(QRectF(0, 0, 1, 1), Qt::white);
        shape->brush().setTexture1(tile->texture());
        library->findChild<QAbstractButton *>("mButtonClear")->click();
        showShape(shape);
        QVERIFY(PictureFile::save(filePath("clip.qnk"), {library.data(), mPanel}));
        startPicture();
    }
    QVERIFY(!library->tiles().first()->hasTexture());
    QVERIFY(QFile::remove(clip));
    if (!inLibrary)
        library.reset(new ToldTextures);
    const QList<PictureInterface *> participants{library.data(), mPanel};
    ScriptedDocument document(nullptr, &participants, [this] { startPicture(); });
    QVERIFY(document.loadAndWait(filePath("clip.qnk")));
    // The thread pool looks for the file: the library tells of it once it knows.
    QTRY_COMPARE_WITH_TIMEOUT(library->mWarnings.size(), 1, 30000);
    QVERIFY2(document.mWarnings.isEmpty(), qPrintable(document.mWarnings.join('\n')));
    const QString told = library->mWarnings.first();
    // The technical line of the decoder stays out of the user's sight.
    QVERIFY2(told.contains(QDir::toNativeSeparators(clip) + ": the file was not found") && !told.contains("avformat"),
             qPrintable(told));
    // Told once, though the library entry and the shape both name it.
    QCOMPARE(told.count(QStringLiteral("clip.mp4: the file was not found")), 1);
}

QSharedPointer<Tool> TestPictureFile::onlyShape() const
{
    QList<QSharedPointer<Tool>> shapes;
    if (const QSharedPointer<LayerBase> layer = app()->currentLayer().dynamicCast<LayerBase>())
        layer->tools(shapes);
    return shapes.size() == 1 ? shapes.first() : QSharedPointer<Tool>();
}

void TestPictureFile::showShape(const QSharedPointer<Tool> &shape)
{
    mPanel->clear();
    QSharedPointer<Layer> layer(new Layer());
    mPanel->addLayer(layer, 1, 0, 0);
    layer->addTool(shape);
}

void TestPictureFile::mediaBesideAMovedPictureAreFound_data()
{
    QTest::addColumn<QString>("library");
    // What the picture's entry names: a file in a folder that is gone, or a
    // name without folder.
    QTest::addColumn<bool>("folderGone");
    QTest::newRow("texture, its folder gone") << "texture" << true;
    QTest::newRow("texture, named without folder") << "texture" << false;
    QTest::newRow("brush image, its folder gone") << "brush image" << true;
    QTest::newRow("brush image, named without folder") << "brush image" << false;
}

void TestPictureFile::mediaBesideAMovedPictureAreFound()
{
    // A show copied elsewhere with its media beside the picture, opened by
    // its full path while the program's working folder is another.
    QFETCH(QString, library);
    QFETCH(bool, folderGone);
    QVERIFY(QDir(filePath("show")).removeRecursively());
    QVERIFY(QDir(mFolder.path()).mkpath("gone") && QDir(mFolder.path()).mkpath("show")
            && QDir(mFolder.path()).mkpath("elsewhere"));
    const QString media = filePath("gone/brush.png");
    QVERIFY(writeMagenta(media));
    const QString picture = filePath("show/show.qnk");
    const QPoint centre(PictureSize.width() / 2, PictureSize.height() / 2);
    QScopedPointer<QWidget> panel(makeLibrary(library));
    const auto participants = [this, &panel]() {
        return QList<PictureInterface *>{qobject_cast<PictureInterface *>(panel.data()), mPanel};
    };
    QRgb shown = 0;
    {
        Thumbnail *tile = pickedTile(panel.data(), media);
        const QSharedPointer<Tool> shape = polygon(QRectF(0, 0, 1, 1), Qt::white);
        giveTexture(shape, library, tile->texture());
        panel->findChild<QAbstractButton *>("mButtonClear")->click();
        showShape(shape);
        shown = composed().pixel(centre);
        QVERIFY(QColor(shown) != QColor(Qt::white));
        QVERIFY(PictureFile::save(picture, participants()));
        startPicture();
    }
    QVERIFY(QFile::copy(media, filePath("show/brush.png")));
    QVERIFY(QDir(filePath("gone")).removeRecursively());
    if (!folderGone) {
        QSettings named(picture, SettingsFormat::format());
        const QString group = library == QLatin1String("texture") ? "textures" : "brushes";
        QCOMPARE(named.value(group + "/entries/1/filename").toString(), media);
        named.setValue(group + "/entries/1/filename", "brush.png");
    }
    panel.reset(makeLibrary(library));
    QVERIFY(QDir::setCurrent(filePath("elsewhere")));

    QVERIFY(PictureFile::load(picture, participants(), [this] { startPicture(); }) == PictureFile::Result::Loaded);
    QVERIFY(onlyShape());
    QVERIFY(waitUntil([&]() { return !shapeTexture(onlyShape(), library).isNull(); }));
    QVERIFY2(!shapeTexture(onlyShape(), library)->imageSize().isEmpty(), qPrintable(shownNotices()));
    QCOMPARE(QColor(composed().pixel(centre)), QColor(shown));
    QVERIFY2(!shownNotices().contains("brush.png"), qPrintable(shownNotices()));
}

void TestPictureFile::missingMediaKeepsTheirReference_data()
{
    QTest::addColumn<QString>("library");
    // Whether the library that reads the picture still has the entry's tile.
    QTest::addColumn<bool>("inLibrary");
    // Whether the file is there but can't be read, rather than missing.
    QTest::addColumn<bool>("damaged");
    QTest::newRow("texture, tile in the library") << "texture" << true << false;
    QTest::newRow("texture, library without it") << "texture" << false << false;
    QTest::newRow("texture damaged, library without it") << "texture" << false << true;
    QTest::newRow("brush image, tile in the library") << "brush image" << true << false;
    QTest::newRow("brush image, library without it") << "brush image" << false << false;
    QTest::newRow("brush image damaged, tile in the library") << "brush image" << true << true;
    QTest::newRow("gradient the picture names, library without it") << "gradient" << false << false;
}

void TestPictureFile::missingMediaKeepsTheirReference()
{
    // A picture read while its media are gone shows the shape in its colour
    // alone; saved then, it keeps what it said of them, and once they are
    // back it shows them again.
    QFETCH(QString, library);
    QFETCH(bool, inLibrary);
    QFETCH(bool, damaged);
    const bool gradient = library == QLatin1String("gradient");
    const QString media = filePath("media.png");
    QVERIFY(writeMagenta(media));
    const QPoint centre(PictureSize.width() / 2, PictureSize.height() / 2);
    const QString group = library == QLatin1String("texture") ? "textures" : gradient ? "gradients" : "brushes";
    const QString whole = filePath("whole.qnk");
    QScopedPointer<QWidget> panel(makeLibrary(library));
    const auto participants = [this, &panel]() {
        return QList<PictureInterface *>{qobject_cast<PictureInterface *>(panel.data()), mPanel};
    };
    QUuid uuid;
    QRgb shown = 0;
    {
        Thumbnail *tile = pickedTile(panel.data(), media);
        uuid = tile->uuid();
        const QSharedPointer<Tool> shape = polygon(QRectF(0, 0, 1, 1), Qt::white);
        giveTexture(shape, library, tile->texture());
        panel->findChild<QAbstractButton *>("mButtonClear")->click();
        showShape(shape);
        shown = composed().pixel(centre);
        QVERIFY(QColor(shown) != QColor(Qt::white));
        QVERIFY(PictureFile::save(whole, participants()));
        startPicture();
    }

    // The media gone: a gradient is gone from the picture and the library.
    QString read = whole;
    if (gradient) {
        read = filePath("without.qnk");
        QFile::remove(read);
        QVERIFY(QFile::copy(whole, read));
        QSettings without(read, SettingsFormat::format());
        without.remove(group);
        without.setValue(group + "/entries/size", 0);
    } else {
        QFile::remove(media + ".away");
        QVERIFY(QFile::rename(media, media + ".away"));
        if (damaged)
            QVERIFY(writeFileBytes(media, "not a picture"));
    }
    if (!inLibrary)
        panel.reset(makeLibrary(library));
    // A video or picture that is damaged or not there is told in a box once
    // the thread pool has looked at it.
    const bool texture = library == QLatin1String("texture");
    QVERIFY(PictureFile::load(read, participants(), [this] { startPicture(); }) == PictureFile::Result::Loaded);
    QVERIFY(onlyShape());
    // A damaged file is told once the thread pool has tried to open it.
    QVERIFY(waitUntil([&]() { return !shapeTexture(onlyShape(), library).isNull(); }));
    QSharedPointer<Texture> standIn = shapeTexture(onlyShape(), library);
    QVERIFY(standIn);
    QCOMPARE(standIn->objectName(), uuid.toString());
    if (texture)
        // The box does not stop the show: it is not modal.
        QTRY_VERIFY2_WITH_TIMEOUT(shownNotices().contains(QFileInfo(media).fileName()), qPrintable(shownNotices()),
                                  30000);
    QCOMPARE(QColor(composed().pixel(centre)), QColor(Qt::white));
    standIn.reset();
    const QString again = filePath("again.qnk");
    QVERIFY(PictureFile::save(again, participants()));
    startPicture();
    // Written back as it was read: the entry, and the shape's reference.
    QCOMPARE(groupValues(again, group), groupValues(read, group));
    const QString unit = library == QLatin1String("brush image") ? "texture0" : "texture1";
    QMap<QString, QString> named;
    const QMap<QString, QString> all = groupValues(again, QString());
    for (auto value = all.cbegin(); value != all.cend(); ++value) {
        if (value.key().endsWith("/" + unit) && !value.value().isEmpty())
            named.insert(value.key(), value.value());
    }
    QCOMPARE(named.values(), QStringList{uuid.toString()});

    // The media back, in a new library: it finds the file through the
    // picture's entry, or has the gradient again from the first picture.
    if (!gradient) {
        QFile::remove(media);
        QVERIFY(QFile::rename(media + ".away", media));
    }
    panel.reset(makeLibrary(library));
    if (gradient)
        QVERIFY(PictureFile::load(whole, participants(), [this] { startPicture(); }) == PictureFile::Result::Loaded);
    QVERIFY(PictureFile::load(again, participants(), [this] { startPicture(); }) == PictureFile::Result::Loaded);
    QVERIFY(onlyShape());
    // A texture comes from the thread pool once its file is open.
    QVERIFY(waitUntil([&]() { return !shapeTexture(onlyShape(), library).isNull(); }));
    const QSharedPointer<Texture> restored = shapeTexture(onlyShape(), library);
    QVERIFY(restored);
    QCOMPARE(restored->objectName(), uuid.toString());
    QVERIFY(!restored->imageSize().isEmpty());
    QCOMPARE(QColor(composed().pixel(centre)), QColor(shown));
}

void TestPictureFile::savingKeepsEveryPanelsSelection_data()
{
    addLibraryRows();
}

void TestPictureFile::savingKeepsEveryPanelsSelection()
{
    // File > Save changes no panel's selection: its controls stay, and a
    // preset saved afterwards names the picked entry as one saved before.
    QFETCH(QString, library);
    QVERIFY(writeMagenta(filePath("picked.png")));
    QScopedPointer<QWidget> panel(makeLibrary(library));
    Thumbnail *tile = pickedTile(panel.data(), filePath("picked.png"));
    auto *participant = qobject_cast<PictureInterface *>(panel.data());
    auto *presets = qobject_cast<PresetInterface *>(panel.data());
    const auto presetRecord = [presets]() {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_0);
        presets->presetSave(&out);
        return bytes;
    };
    const auto controls = [&panel]() {
        QStringList enabled;
        for (QWidget *control : panel->findChildren<QWidget *>()) {
            if (control->objectName().startsWith("mButton") || control->objectName() == "mGradientEditor")
                enabled << QStringLiteral("%1 %2").arg(control->objectName(), control->isEnabled() ? "on" : "off");
        }
        return enabled;
    };
    const QByteArray before = presetRecord();
    QVERIFY(before.contains(tile->uuid().toRfc4122()));
    const QStringList controlsBefore = controls();
    QVERIFY(controlsBefore.contains("mButtonRemove on"));
    QVERIFY(controlsBefore.contains("mButtonClear on"));
    QGradientStops rampBefore;
    auto *ramp = panel->findChild<QColorRampEditor *>("mGradientEditor");
    if (ramp)
        rampBefore = ramp->ramp();

    QVERIFY(PictureFile::save(filePath("picked.qnk"), {participant, mPanel}));
    QCOMPARE(controls(), controlsBefore);
    if (ramp)
        QCOMPARE(ramp->ramp(), rampBefore);
    QCOMPARE(presetRecord(), before);
}

void TestPictureFile::cutShortPictureIsToldAsDamaged_data()
{
    QTest::addColumn<QString>("cut");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("told");
    QTest::newRow("whole") << "nowhere" << true << QString();
    // What is there is read, and the rest is said to be gone.
    QTest::newRow("cut at the end of a line") << "line end" << true << "it is damaged or was cut short";
    QTest::newRow("cut inside a line") << "inside a line" << false << "it is damaged: line";
    // Written before the header came first: it followed the layers.
    QTest::newRow("older layout cut before its header")
        << "older" << false << "it is damaged: it holds picture records but not the [qnk] section";
}

void TestPictureFile::cutShortPictureIsToldAsDamaged()
{
    QFETCH(QString, cut);
    QFETCH(bool, loaded);
    QFETCH(QString, told);
    buildPicture();
    QByteArray bytes = PictureFile::compose(mParticipants);
    QVERIFY(bytes.startsWith("[qnk]\n"));
    if (cut == QLatin1String("older"))
        bytes = bytes.mid(bytes.indexOf("\n\n[") + 2);
    const int middle = bytes.size() * 6 / 10;
    if (cut == QLatin1String("line end") || cut == QLatin1String("older"))
        bytes.truncate(bytes.indexOf('\n', middle) + 1);
    else if (cut == QLatin1String("inside a line"))
        bytes.truncate(bytes.indexOf('=', middle));
    const QString file = filePath("cut.qnk");
    QVERIFY(writeFileBytes(file, bytes));
    ScriptedDocument document(nullptr, &mParticipants, [this] { startPicture(); });
    QCOMPARE(document.loadAndWait(file), loaded);
    if (told.isEmpty()) {
        QCOMPARE(document.mWarnings, QStringList());
        return;
    }
    QCOMPARE(document.mWarnings.size(), 1);
    QVERIFY2(document.mWarnings.first().contains(told), qPrintable(document.mWarnings.first()));
    QVERIFY2(!document.mWarnings.first().contains("no picture"), qPrintable(document.mWarnings.first()));
}

void TestPictureFile::claimedArraySizeSetsNoWork_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("array");
    QTest::addColumn<int>("layers");
    // The library tiles read: a gradient's entry stands without its stops.
    QTest::addColumn<int>("tiles");
    const QByteArray &header = PictureHeader;
    const QByteArray claim("\\size=2147483647\n");
    const QByteArray layer("[layer-tree]\nchild\\size=1\nchild\\1\\id=1\nchild\\1\\name=L\n\n"
                           "[General]\nlayers\\size=1\nlayers\\1\\id=1\n");
    const QByteArray gradient(
        "[gradients]\nentries\\size=1\nentries\\1\\uuid={6a1d3b52-4f4e-4b8e-9d3c-2f6e1a0b7c11}\n");
    // clang-format off
    QTest::newRow("texture library file") << "textures.ini" << "[General]\ntextures" + claim << "textures" << 1 << 0;
    QTest::newRow("picture textures") << QString() << header + "[textures]\nentries" + claim << "entries" << 0 << 0;
    QTest::newRow("picture brush images") << QString() << header + "[brushes]\nentries" + claim << "entries" << 0 << 0;
    QTest::newRow("picture gradients") << QString() << header + "[gradients]\nentries" + claim << "entries" << 0 << 0;
    QTest::newRow("gradient stops") << QString() << header + gradient + "entries\\1\\stops" + claim << "stops" << 0 << 1;
    QTest::newRow("layer tree") << QString() << header + "[layer-tree]\nchild" + claim << "child" << 0 << 0;
    QTest::newRow("nested layers") << QString() << header + "[layer-tree]\nchild\\size=1\nchild\\1\\id=1\n"
                                                  "child\\1\\child" + claim << "child" << 1 << 0;
    QTest::newRow("layers' keys") << QString() << header + "[General]\nlayers" + claim << "layers" << 0 << 0;
    QTest::newRow("layer's shapes") << QString() << header + layer + "layers\\1\\tools" + claim << "tools" << 1 << 0;
    // clang-format on
}

void TestPictureFile::claimedArraySizeSetsNoWork()
{
    // An array that claims 2^31 - 1 elements over a group that holds none:
    // each reader reads only the elements the file holds, and the user is
    // told once of the damage.
    QFETCH(QString, library);
    QFETCH(QByteArray, content);
    QFETCH(QString, array);
    QFETCH(int, layers);
    QFETCH(int, tiles);
    const QString damage = QStringLiteral("array \"%1\" claims 2147483647 entries, holds 0").arg(array);
    ToldTextures textures;
    BrushWidget brushes;
    GradientWidget gradients;
    const QList<PictureInterface *> participants{&brushes, &gradients, &textures, mPanel};
    if (!library.isEmpty()) {
        QVERIFY(writeFileBytes(filePath(library), content));
        const WarningLog log;
        textures.loadTextures(QDir(mFolder.path()), QDir(filePath("first start")));
        QCOMPARE(log.warnings().filter(damage).size(), 1);
        QCOMPARE(textures.mWarnings.size(), 1);
        QCOMPARE(textures.mWarnings.first().count(damage), 1);
    } else {
        QVERIFY(writeFileBytes(filePath("claims.qnk"), content));
        ScriptedDocument document(nullptr, &participants, [this] { startPicture(); });
        QVERIFY(document.loadAndWait(filePath("claims.qnk")));
        QCOMPARE(document.mWarnings.size(), 1);
        QCOMPARE(document.mWarnings.first().count(damage), 1);
    }
    QCOMPARE(tree().size(), layers);
    QCOMPARE(textures.tiles().size() + brushes.tiles().size() + gradients.tiles().size(), tiles);
}

void TestPictureFile::arrayReadsWhatTheFileHolds_data()
{
    QTest::addColumn<bool>("library");
    QTest::addColumn<QByteArray>("content");
    // What the reader took: tiles', layers' or shapes' uuids, stops, tree
    // lines, points.
    QTest::addColumn<QString>("seen");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("told");
    // A picture saved again stores what was read.
    QTest::addColumn<bool>("saved");
    struct Reader
    {
        const char *name;
        QByteArray before;
        QByteArray path;
        QByteArray keys;
        QString seen;
        std::function<QString(int)> element;
        bool saved;
        // What is read before the array's elements.
        QStringList first = {};
        // For an array whose indexes are its meaning, what a hole reads as.
        std::function<QString(int)> missing = {};
    };
    const QByteArray uuid("uuid=" + ElementUuid);
    const QByteArray entry(uuid + "\nfilename=MEDIA");
    const auto layerLine = [](int depth, int number) { return QStringLiteral("%1 L%2").arg(depth).arg(number); };
    const QByteArray oneLayer("[layer-tree]\nchild\\size=1\nchild\\1\\id=1\nchild\\1\\name=L1\n\n"
                              "[General]\nlayers\\size=1\nlayers\\1\\id=1\n");
    const QList<Reader> readers{
        {"texture library file", "[General]\n", "textures", entry, "textures", elementUuid, false},
        {"picture textures", PictureHeader + "[textures]\n", "entries", entry, "textures", elementUuid, false},
        {"picture brush images", PictureHeader + "[brushes]\n", "entries", entry, "brushes", elementUuid, false},
        {"picture gradients", PictureHeader + "[gradients]\n", "entries", uuid, "gradients", elementUuid, false},
        {"gradient stops",
         PictureHeader + "[gradients]\nentries\\size=1\nentries\\1\\uuid=" + elementUuid(9).toUtf8() + '\n',
         "entries\\1\\stops", "p=0.%1\nc=#ff0000", "stops",
         [](int number) { return QStringLiteral("0.%1").arg(number); }, false},
        {"layer tree", PictureHeader + "[layer-tree]\n", "child", "id=%1\nname=L%1", "tree",
         [&](int number) { return layerLine(0, number); }, true},
        {"nested layers", PictureHeader + "[layer-tree]\nchild\\size=1\nchild\\1\\id=9\nchild\\1\\name=L0\n",
         "child\\1\\child", "id=%1\nname=L%1\nparent=9", "tree", [&](int number) { return layerLine(1, number); }, true,
         QStringList{layerLine(0, 0)}},
        {"layers' keys", PictureHeader + "[layer-tree]\nLAYERS\n[General]\n", "layers", "id=%1\n" + uuid, "layers",
         elementUuid, true},
        {"layer's shapes", PictureHeader + oneLayer, "layers\\1\\tools", "class=ToolQuad\n" + uuid, "shapes",
         elementUuid, true},
        {"shape's points",
         PictureHeader + oneLayer + "layers\\1\\tools\\size=1\nlayers\\1\\tools\\1\\class=ToolPolygon\n",
         "layers\\1\\tools\\1\\points", "p=@Point(%1 0)", "points",
         [](int number) { return QStringLiteral("%1 0").arg(number); }, true},
        {"Bezier's control points",
         PictureHeader + oneLayer + "layers\\1\\tools\\size=1\nlayers\\1\\tools\\1\\class=ToolBezier\n",
         "layers\\1\\tools\\1\\control", "p=@Point(%1 0)", "points",
         [](int number) { return QStringLiteral("%1 0").arg(number); }, true, QStringList{},
         [](int) { return QStringLiteral("0 0"); }},
    };
    // A hole at entry 2 of 5, and each size that is no count over 3 entries.
    const QList<QByteArray> sizes{"5", "abc", "-1", "-2147483648", "9223372036854775808", "4294967297"};
    for (const Reader &reader : readers) {
        for (const QByteArray &size : sizes) {
            const bool hole = size == "5";
            const int count = hole ? 5 : 3;
            QByteArray content = reader.before + arrayLines(reader.path, reader.keys, count, hole ? 2 : 0, size);
            // The layers whose keys the array holds are all in the tree.
            content.replace("LAYERS", arrayLines("child", "id=%1\nname=L%1", count, 0, QByteArray::number(count)));
            QStringList expected = reader.first;
            for (int number = 1; number <= count; ++number) {
                if (!hole || number != 2)
                    expected << reader.element(number);
                else if (reader.missing)
                    expected << reader.missing(number);
            }
            const QString told = hole ? QStringLiteral("claims 5 entries, holds 4: entry 2 is missing")
                                      : QStringLiteral("which is no count; every entry it holds is read");
            QTest::addRow("%s, size %s", reader.name, size.constData())
                << !reader.before.startsWith(PictureHeader) << content << reader.seen << expected << told
                << reader.saved;
        }
    }
}

void TestPictureFile::arrayReadsWhatTheFileHolds()
{
    // An array with a hole, or whose size is no count: every element the
    // file holds is read in its order (a positional array's hole taking what
    // a new shape has there), the user is told of the damage, and a file
    // saved again writes back what was read.
    QFETCH(bool, library);
    QFETCH(QByteArray, content);
    QFETCH(QString, seen);
    QFETCH(QStringList, expected);
    QFETCH(QString, told);
    QFETCH(bool, saved);
    const QString media = filePath("media.png");
    QVERIFY(writeMagenta(media));
    content.replace("MEDIA", media.toUtf8());
    ToldTextures textures;
    BrushWidget brushes;
    GradientWidget gradients;
    const QList<PictureInterface *> participants{&brushes, &gradients, &textures, mPanel};
    const auto uuids = [](const auto &items) {
        QStringList read;
        for (const auto &item : items)
            read << item->uuid().toString();
        return read;
    };
    const auto read = [&]() {
        QStringList taken;
        if (seen == QLatin1String("textures"))
            return uuids(textures.tiles());
        if (seen == QLatin1String("brushes"))
            return uuids(brushes.tiles());
        if (seen == QLatin1String("gradients"))
            return uuids(gradients.tiles());
        if (seen == QLatin1String("stops")) {
            for (const QGradientStop &stop : gradients.tiles().value(0)->stops())
                taken << QString::number(stop.first);
        } else if (seen == QLatin1String("tree")) {
            for (const QString &line : tree())
                taken << line.section(QLatin1Char(' '), 0, 1);
        } else if (seen == QLatin1String("layers")) {
            // A layer without its keys has a uuid of its own.
            for (const int id : mPanel->layerIds())
                taken << mPanel->layer(id)->uuid().toString();
            taken = taken.filter(ElementUuid.left(25));
        } else if (const QSharedPointer<Layer> layer = mPanel->layer(1)) {
            QList<QSharedPointer<Tool>> shapes;
            layer->tools(shapes);
            if (seen == QLatin1String("shapes"))
                return uuids(shapes);
            if (const auto shape = shapes.value(0).dynamicCast<ToolPolygon>()) {
                for (const QPointF &point : shape->points())
                    taken << QStringLiteral("%1 %2").arg(point.x()).arg(point.y());
            }
            if (const auto shape = shapes.value(0).dynamicCast<ToolBezier>()) {
                for (const CurvePoint &control : shape->controls())
                    taken << QStringLiteral("%1 %2").arg(control.p.x()).arg(control.p.y());
            }
        }
        return taken;
    };
    const auto finishOpening = [&]() {
        for (TextureThumbnail *tile : textures.tiles())
            QVERIFY(waitUntil([tile]() { return !tile->isLoading(); }));
    };

    if (library) {
        const QString path = app()->dataDir().absoluteFilePath(QStringLiteral("textures.ini"));
        QVERIFY(writeFileBytes(path, content));
        textures.loadTextures(app()->dataDir(), QDir(filePath("first start")));
        QCOMPARE(read(), expected);
        QCOMPARE(textures.mWarnings.size(), 1);
        QVERIFY2(textures.mWarnings.first().contains(told), qPrintable(textures.mWarnings.first()));
        // A tile added since, and the save at close writes every entry back.
        textures.loadTexture(media);
        const QString addedUuid = textures.tiles().last()->uuid().toString();
        QVERIFY(textures.saveTextures());
        QSettings written(path, QSettings::IniFormat);
        QStringList writtenUuids;
        const int size = written.beginReadArray(QStringLiteral("textures"));
        for (int i = 0; i < size; ++i) {
            written.setArrayIndex(i);
            writtenUuids << written.value(QStringLiteral("uuid")).toString();
        }
        written.endArray();
        QCOMPARE(writtenUuids, expected + QStringList{addedUuid});
        QVERIFY(QFile::remove(path));
        finishOpening();
        return;
    }

    QVERIFY(writeFileBytes(filePath("damaged.qnk"), content));
    ScriptedDocument document(nullptr, &participants, [this] { startPicture(); });
    QVERIFY(document.loadAndWait(filePath("damaged.qnk")));
    // A picture's textures join the library once their files were found.
    located(textures);
    QCOMPARE(read(), expected);
    QCOMPARE(document.mWarnings.size(), 1);
    QVERIFY2(document.mWarnings.first().count(told) == 1, qPrintable(document.mWarnings.first()));
    finishOpening();
    if (!saved)
        return;
    QVERIFY(PictureFile::save(filePath("saved again.qnk"), participants));
    startPicture();
    QVERIFY(document.loadAndWait(filePath("saved again.qnk")));
    QCOMPARE(document.mWarnings.size(), 1);
    QCOMPARE(read(), expected);
}

void TestPictureFile::textureArrayHoleOpensTheOtherVideos()
{
    // A picture whose texture array lacks entry 3 of 8 opens the other
    // seven films.
    if (!TestMedia::available())
        QSKIP("the ffmpeg command is not available");
    TestMedia media;
    QStringList films;
    for (int number = 1; number <= 8; ++number) {
        films << media.make(QStringLiteral("film%1.mp4").arg(number),
                            {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10", "-t", "1", "-pix_fmt", "yuv420p"});
        QVERIFY(!films.last().isEmpty());
    }
    const QByteArray folder = QFileInfo(films.first()).absolutePath().toUtf8();
    const QByteArray keys("uuid=" + ElementUuid + "\nfilename=" + folder + "/film%1.mp4");
    QVERIFY(
        writeFileBytes(filePath("films.qnk"), PictureHeader + "[textures]\n" + arrayLines("entries", keys, 8, 3, "8")));
    ToldTextures textures;
    const QList<PictureInterface *> participants{&textures, mPanel};
    ScriptedDocument document(nullptr, &participants, [this] { startPicture(); });
    QVERIFY(document.loadAndWait(filePath("films.qnk")));
    located(textures);
    QStringList opened;
    for (TextureThumbnail *tile : textures.tiles()) {
        QVERIFY(waitUntil([tile]() { return !tile->isLoading(); }));
        QVERIFY2(tile->failure().isEmpty(), qPrintable(tile->failure()));
        QCOMPARE(tile->sourceSize(), QSize(64, 48));
        opened << tile->filePath();
    }
    QCOMPARE(opened, films.mid(0, 2) + films.mid(3));
    QCOMPARE(document.mWarnings.size(), 1);
    QVERIFY2(document.mWarnings.first().contains("claims 8 entries, holds 7: entry 3 is missing"),
             qPrintable(document.mWarnings.first()));
    QVERIFY2(textures.mWarnings.isEmpty(), qPrintable(textures.mWarnings.join('\n')));
}

void TestPictureFile::textureLeftOutIsToldInTheUsersWords_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("told");
    QTest::newRow("live picture of another program")
        << QString() << "A shape's texture was a live picture from another program, which pictures do not keep";
    QTest::newRow("texture without its file") << "texture"
                                              << "media.png: the file was not found";
    QTest::newRow("brush image without its file") << "brush image"
                                                  << "media.png: the file was not found";
}

void TestPictureFile::textureLeftOutIsToldInTheUsersWords()
{
    // A picture whose shape's texture can't be had when it is read: the user
    // is told once what is left out, in words of their own, never an id.
    QFETCH(QString, library);
    QFETCH(QString, told);
    const QString media = filePath("media.png");
    QVERIFY(writeMagenta(media));
    QScopedPointer<QWidget> panel(makeLibrary(library.isEmpty() ? QStringLiteral("texture") : library));
    const auto participants = [this, &panel]() {
        return QList<PictureInterface *>{qobject_cast<PictureInterface *>(panel.data()), mPanel};
    };
    QUuid uuid;
    {
        // Another program's live picture is no library entry: a source of
        // its own gives it while it is there.
        QImage picture(16, 8, QImage::Format_RGB32);
        picture.fill(Qt::magenta);
        TestTextureSource sender(QSharedPointer<Texture>(new TestTexture(picture)));
        Thumbnail *tile = library.isEmpty() ? nullptr : pickedTile(panel.data(), media);
        uuid = tile ? tile->uuid() : sender.uuid();
        const QSharedPointer<Tool> shape = polygon(QRectF(0, 0, 1, 1), Qt::white);
        const QString kind = library.isEmpty() ? QStringLiteral("texture") : library;
        giveTexture(shape, kind, tile ? tile->texture() : sender.texture());
        panel->findChild<QAbstractButton *>("mButtonClear")->click();
        showShape(shape);
        QVERIFY(PictureFile::save(filePath("left out.qnk"), participants()));
        startPicture();
    }
    QVERIFY(QFile::remove(media));
    panel.reset(makeLibrary(library.isEmpty() ? QStringLiteral("texture") : library));
    const QList<PictureInterface *> reading = participants();
    ScriptedDocument document(nullptr, &reading, [this] { startPicture(); });
    // The thread pool looks for a texture's or brush image's file: its
    // library tells of it in a box once it knows.
    const bool looked = !library.isEmpty();
    QVERIFY(document.loadAndWait(filePath("left out.qnk")));
    // Not modal, the box does not stop the show.
    if (looked)
        QTRY_VERIFY_WITH_TIMEOUT(!shownNotices().isEmpty(), 30000);
    const QStringList warnings = document.mWarnings + (looked ? QStringList{shownNotices()} : QStringList());
    QCOMPARE(warnings.size(), 1);
    const QString shown = warnings.first();
    QVERIFY2(shown.count(told) == 1 && !shown.contains(uuid.toString(QUuid::WithoutBraces)), qPrintable(shown));
    QVERIFY2(library.isEmpty() || !shown.contains("live picture"), qPrintable(shown));
    // The shape keeps naming what it drew with, for the next save.
    QVERIFY(onlyShape());
    QCOMPARE(shapeTexture(onlyShape(), library.isEmpty() ? QStringLiteral("texture") : library)->objectName(),
             uuid.toString());
}

void TestPictureFile::libraryEntriesAreBounded_data()
{
    // group: the library group that names the entries; refusal: what the
    // user is told when the picture is refused, empty when it is read.
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("refusal");
    const int most = PictureFile::MaxLibraryEntries;
    const QString refused("it names %1 %2, far more than any show uses (a picture may name %3)");
    QTest::newRow("textures at the bound") << QByteArray("textures") << most << QString();
    QTest::newRow("textures past the bound")
        << QByteArray("textures") << most + 1 << refused.arg(most + 1).arg("textures").arg(most);
    QTest::newRow("twenty thousand textures")
        << QByteArray("textures") << 20000 << refused.arg(20000).arg("textures").arg(most);
    QTest::newRow("brush images past the bound")
        << QByteArray("brushes") << most + 1 << refused.arg(most + 1).arg("brush images").arg(most);
}

void TestPictureFile::libraryEntriesAreBounded()
{
    // A picture naming thousands of library entries whose files are nowhere:
    // up to the bound each is looked for and the user is told of them in one
    // box; past it the picture is refused, telling why. Either way the GUI
    // thread goes on.
    QFETCH(QByteArray, group);
    QFETCH(int, entries);
    QFETCH(QString, refusal);
    QByteArray text = PictureHeader + '[' + group + "]\nentries\\size=" + QByteArray::number(entries) + '\n';
    const QByteArray gone = QFile::encodeName(filePath("gone"));
    for (int number = 1; number <= entries; ++number) {
        const QByteArray element = "entries\\" + QByteArray::number(number) + '\\';
        text += element + "uuid=" + QUuid(uint(number), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0).toByteArray() + '\n' + element
            + "filename=" + gone + '/' + QByteArray::number(number) + ".png\n";
    }
    const QString file = filePath("named.qnk");
    QVERIFY(writeFileBytes(file, text));
    ToldTextures textures;
    BrushWidget brushes;
    const QList<PictureInterface *> participants{&brushes, &textures, mPanel};
    ScriptedDocument document(nullptr, &participants, [this] { startPicture(); });
    QSignalSpy ended(&document, &PictureDocument::loadFinished);
    // The longest time between a timer's ticks, until every entry was looked for.
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticks;
    ticks.setInterval(10);
    connect(&ticks, &QTimer::timeout, this, [&]() {
        longestGap = qMax(longestGap, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
    });
    if (!refusal.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Picture \".*named\\.qnk\" refused: \\d+ entries in"));
    clock.start();
    ticks.start();
    QVERIFY(document.loadAndTell(file));
    QVERIFY(ended.wait(120000));
    QVERIFY(waitUntil([&]() { return !textures.isResolving(); }, 120000));
    ticks.stop();
    qInfo().noquote()
        << QStringLiteral("%1 entries: the GUI thread's longest pause %2 ms").arg(entries).arg(longestGap);
    QCOMPARE(ended.first().at(1).toBool(), refusal.isEmpty());
    if (refusal.isEmpty()) {
        // One box names every file the picture names.
        QTRY_COMPARE_WITH_TIMEOUT(textures.mWarnings.size(), 1, 30000);
        QCOMPARE(textures.mWarnings.first().count(": the file was not found"), entries);
        QVERIFY(document.mWarnings.isEmpty());
    } else {
        QCOMPARE(document.mWarnings.size(), 1);
        QVERIFY2(document.mWarnings.first().contains(refusal), qPrintable(document.mWarnings.first()));
        QVERIFY(textures.mWarnings.isEmpty());
    }
    QVERIFY(textures.tiles().isEmpty());
    QVERIFY(brushes.tiles().isEmpty());
    QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
}

void TestPictureFile::pictureTheLoadRefusesIsNotSaved_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("refusal");
    const int most = PictureFile::MaxLibraryEntries;
    const QString refused("it names %1 %2, far more than any show uses (a picture may name %3), so it would not "
                          "load again");
    QTest::newRow("textures at the bound") << "textures" << most << QString();
    QTest::newRow("textures past the bound") << "textures" << most + 1 << refused.arg(most + 1).arg("textures").arg(most);
    QTest::newRow("brush images at the bound") << "brushes" << most << QString();
    QTest::newRow("brush images past the bound")
        << "brushes" << most + 1 << refused.arg(most + 1).arg("brush images").arg(most);
}

// Save and load agree: a picture naming more library entries than the load
// reads is not written; the user is told why, the file as it was is kept and
// the picture stays unsaved. Old code wrote it, and then refused to load it.
void TestPictureFile::pictureTheLoadRefusesIsNotSaved()
{
    QFETCH(QString, group);
    QFETCH(int, entries);
    QFETCH(QString, refusal);
    const QString file = filePath("named.qnk");
    const QByteArray old("[qnk]\nversion=1\n");
    QVERIFY(writeFileBytes(file, old));
    NamingParticipant naming(group, entries);
    const QList<PictureInterface *> participants{&naming};
    ScriptedDocument document(nullptr, &participants, [this] { startPicture(); });
    app()->undoStack()->push(new QUndoCommand("an unsaved change"));
    document.mSaveAnswers = QStringList{file};

    if (!refusal.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Picture \".*named\\.qnk\" not saved: \\d+ entries in"));
    QCOMPARE(document.saveAndWait(true), refusal.isEmpty());
    if (refusal.isEmpty()) {
        QVERIFY(document.mWarnings.isEmpty());
        QVERIFY(app()->undoStack()->isClean());
        // What was written loads again.
        QVERIFY(document.loadAndWait(file));
        return;
    }
    QCOMPARE(document.mWarnings.size(), 1);
    QVERIFY2(document.mWarnings.first().contains(refusal), qPrintable(document.mWarnings.first()));
    QCOMPARE(fileBytes(file), old);
    QVERIFY(!app()->undoStack()->isClean());
    // The file a Save As could not write is not the picture's.
    QVERIFY(document.path().isEmpty());
}

QUENWICK_TEST_MAIN_WITH(LayerPanelTestApp, TestPictureFile)
#include "tst_picturefile.moc"
