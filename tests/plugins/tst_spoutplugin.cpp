/*
 * Tests the Spout plug-in's output, receiver list, preset record and textures over FakeKit, which
 * ShareKit::setFactory installs so that the kits made through the factory log their calls into
 * FakeKit::calls and answer from the static running and refused lists. init clears those lists,
 * builds a fresh plug-in and clears calls again. cleanup deinitialises it and deletes the dock
 * that holds its form. Each test sets the shared lists first, then checks the logged calls, the
 * form's list widget, its problem texts or a saved record against expected values.
 */
#include "app/app.h"
#include "gl/glfixture.h"
#include "sharekit.h"
#include "spoutform.h"
#include "spoutlistitem.h"
#include "spoutplugin.h"
#include "testenvironment.h"
#include "texturespout.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QListWidget>
#include <QSignalSpy>

// The plug-in, its panel and its textures over a kit that records what it is
// asked and answers from a list of running senders.
class FakeKit : public ShareKit
{
public:
    // Each overridden call appends one line in a fixed format, such as "create Quenwick 8x4" or
    // "send 8x4 inverted", so render's rows can list the expected calls as plain strings.
    static QStringList calls;
    // The senders the fake reports as running: senderCount and senderName index this list, and
    // openReceiver succeeds only for a name in it.
    static QList<QByteArray> running;
    // Names createSender fails for; render's last row puts "Quenwick" here so that each frame's
    // attempt fails.
    static QList<QByteArray> refused;

    bool createSender(const QByteArray &name, int width, int height) override
    {
        calls << QStringLiteral("create %1 %2x%3").arg(QString::fromLatin1(name)).arg(width).arg(height);
        // A refused name fails, and senderProblem then gives the text the dock is expected to
        // show.
        return !refused.contains(name);
    }
    // A fixed text, so render can compare the form's outputProblem with "taken".
    QString senderProblem() const override { return QStringLiteral("taken"); }
    void releaseSender() override { calls << QStringLiteral("release"); }
    bool sendTexture(unsigned, unsigned, int width, int height, bool invert) override
    {
        calls << QStringLiteral("send %1x%2%3").arg(width).arg(height).arg(invert ? " inverted" : "");
        return true;
    }
    int senderCount() override { return running.size(); }
    bool senderName(int index, QByteArray &name) override
    {
        // QList::value gives an empty QByteArray past the end, so an out-of-range index yields an
        // empty name and false.
        name = running.value(index);
        return index < running.size();
    }
    bool openReceiver(const QByteArray &name, int &width, int &height) override
    {
        calls << QStringLiteral("open '%1'").arg(QString::fromLatin1(name));
        // Opening reports 16 x 16 whether or not the sender runs, which the texture test checks
        // right after connecting.
        width = height = 16;
        return running.contains(name);
    }
    bool receiveTexture(int &width, int &height) override
    {
        calls << QStringLiteral("receive");
        // Receiving reports 32 x 24, unlike open's 16 x 16, so a test can tell from the texture's
        // image size whether a receive happened.
        width = 32;
        height = 24;
        return true;
    }
};

// These statics outlive each test function, which is why init clears all three.
QStringList FakeKit::calls;
QList<QByteArray> FakeKit::running;
QList<QByteArray> FakeKit::refused;

class TestSpoutPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void render_data();
    void render();
    void listFollowsTheSenders();
    void vanishedSelectionIsForgottenQuietly();
    void presetSaveWithoutSelection();
    void presetLoad_data();
    void presetLoad();
    void uuidOfASenderName_data();
    void uuidOfASenderName();
    void textureReceivesOnlyWhenUsedAndPlaying_data();
    void textureReceivesOnlyWhenUsedAndPlaying();
    void overlongNameIsTakenAsNone();

private:
    QListWidget *list() const { return mPlugin->form()->findChild<QListWidget *>(QStringLiteral("mSpoutList")); }
    QStringList listed() const;
    SpoutListItem *item(const QString &name) const;

    GLFixture mGl;
    std::unique_ptr<SpoutPlugin> mPlugin;
};

void TestSpoutPlugin::initTestCase()
{
    // Set once for the whole case; every kit requested through ShareKit afterwards is a FakeKit.
    ShareKit::setFactory([] { return std::make_unique<FakeKit>(); });
    QVERIFY(mGl.initialise(QSize(4, 4)));
}

void TestSpoutPlugin::init()
{
    FakeKit::calls.clear();
    FakeKit::running.clear();
    FakeKit::refused.clear();
    mPlugin = std::make_unique<SpoutPlugin>();
    mPlugin->initialise(App::instance());
    // The second clear drops the calls initialise itself made, so each row lists only what its
    // frames cause.
    FakeKit::calls.clear();
}

void TestSpoutPlugin::cleanup()
{
    // The dock is the form's parent; it is taken before deinitialise and deleted after it, and the
    // plug-in goes last.
    QWidget *dock = mPlugin->form()->parentWidget();
    mPlugin->deinitialise();
    delete dock;
    mPlugin.reset();
}

QStringList TestSpoutPlugin::listed() const
{
    QStringList names;
    for (int row = 0; row < list()->count(); ++row)
        names << list()->item(row)->text();
    return names;
}

SpoutListItem *TestSpoutPlugin::item(const QString &name) const
{
    const QList<QListWidgetItem *> found = list()->findItems(name, Qt::MatchExactly);
    // Exact text match; nullptr when no row has that text or the row is not a SpoutListItem.
    return found.isEmpty() ? nullptr : dynamic_cast<SpoutListItem *>(found.first());
}

void TestSpoutPlugin::render_data()
{
    // Frames: "on WxH", "off WxH", "null", "deinitialise"; the calls they make.
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("unchecked") << QStringList{"off 8x4", "off 8x4"} << QStringList() << QStringList();
    QTest::newRow("checked") << QStringList{"on 8x4", "on 8x4"} << QStringList()
                             << QStringList{"create Quenwick 8x4", "send 8x4 inverted", "send 8x4 inverted"};
    // A change of size releases the sender and creates a new one at the new size before sending.
    QTest::newRow("resized") << QStringList{"on 8x4", "on 6x6"} << QStringList()
                             << QStringList{"create Quenwick 8x4", "send 8x4 inverted", "release",
                                            "create Quenwick 6x6", "send 6x6 inverted"};
    // Unchecking releases once; the following unchecked frame makes no call.
    QTest::newRow("unchecked while sending") << QStringList{"on 8x4", "off 8x4", "off 8x4"} << QStringList()
                                             << QStringList{"create Quenwick 8x4", "send 8x4 inverted", "release"};
    // Rendering with no framebuffer makes no call at all.
    QTest::newRow("no frame buffer") << QStringList{"null"} << QStringList() << QStringList();
    // Deinitialising while sending releases the sender.
    QTest::newRow("deinitialised") << QStringList{"on 8x4", "deinitialise"} << QStringList()
                                   << QStringList{"create Quenwick 8x4", "send 8x4 inverted", "release"};
    // The name taken by another program: tried again on every frame.
    QTest::newRow("refused, tried again") << QStringList{"on 8x4", "on 8x4"} << QStringList{"Quenwick"}
                                          << QStringList{"create Quenwick 8x4", "create Quenwick 8x4"};
}

void TestSpoutPlugin::render()
{
    QFETCH(QStringList, frames);
    QFETCH(QStringList, refused);
    QFETCH(QStringList, calls);
    for (const QString &name : refused)
        FakeKit::refused << name.toLatin1();
    QVERIFY(mGl.makeCurrent());
    auto *box = mPlugin->form()->findChild<QCheckBox *>(QStringLiteral("mSpoutOutput"));
    // The output starts unchecked, so no row sends unless its frames say "on".
    QVERIFY(box && !box->isChecked());
    for (const QString &frame : frames) {
        if (frame == QLatin1String("deinitialise")) {
            // The old dock is deleted only after initialise has made the new form, as in cleanup.
            QWidget *dock = mPlugin->form()->parentWidget();
            mPlugin->deinitialise();
            mPlugin->initialise(App::instance());
            delete dock;
            continue;
        }
        if (frame == QLatin1String("null")) {
            mPlugin->render(0, nullptr, nullptr);
            continue;
        }
        // For "on 8x4": parts is ["on", "8x4"] and size ["8", "4"], so the box is checked and an 8
        // x 4 framebuffer is rendered.
        const QStringList parts = frame.split(' ');
        const QStringList size = parts.at(1).split('x');
        box->setChecked(parts.at(0) == QLatin1String("on"));
        QOpenGLFramebufferObject fbo(size.at(0).toInt(), size.at(1).toInt());
        mPlugin->render(0, &fbo, nullptr);
    }
    QCOMPARE(FakeKit::calls, calls);
    // A sender that could not be made is told in the dock.
    QCOMPARE(mPlugin->form()->outputProblem(), refused.isEmpty() ? QString() : QStringLiteral("taken"));
}

void TestSpoutPlugin::listFollowsTheSenders()
{
    QVERIFY(mGl.makeCurrent());
    // "Quenwick", the name render's rows create the output under, is expected to be left out of
    // the list.
    FakeKit::running = {"Quenwick", "Painter", "Camera"};
    mPlugin->form()->updateReceiverList();
    QCOMPARE(listed(), (QStringList{"Painter", "Camera"}));

    // Gone while a brush uses its texture: kept until the brush lets go.
    FakeKit::running = {"Quenwick", "Camera"};
    QSharedPointer<Texture> held = item("Painter")->texture();
    // A use on the texture keeps "Painter" listed though its sender has gone; dropping it back to
    // no use lets the next refresh remove it.
    held->addUse(1);
    mPlugin->form()->updateReceiverList();
    QCOMPARE(listed(), (QStringList{"Painter", "Camera"}));
    held->addUse(-1);
    mPlugin->form()->updateReceiverList();
    QCOMPARE(listed(), QStringList{"Camera"});
}

void TestSpoutPlugin::vanishedSelectionIsForgottenQuietly()
{
    QVERIFY(mGl.makeCurrent());
    FakeKit::running = {"Painter", "Camera"};
    mPlugin->form()->updateReceiverList();
    mPlugin->form()->selectedTexture(item("Painter"));
    QCOMPARE(list()->currentItem(), item("Painter"));

    // Counts selectTexture emissions: forgetting a vanished selection is expected to emit none.
    QSignalSpy selections(mPlugin->form(), &SpoutForm::selectTexture);
    FakeKit::running = {"Camera"};
    mPlugin->form()->updateReceiverList();
    QCOMPARE(listed(), QStringList{"Camera"});
    QCOMPARE(selections.count(), 0);
    QVERIFY(!list()->currentItem());
    QByteArray record;
    QDataStream stream(&record, QIODevice::WriteOnly);
    mPlugin->form()->presetSave(&stream);
    // 0xFFFFFFFF is how QDataStream writes a null QString, so the record saves no sender name once
    // the selection is gone.
    QVERIFY(record.endsWith(QByteArray("\xFF\xFF\xFF\xFF", 4)));
}

void TestSpoutPlugin::presetSaveWithoutSelection()
{
    QByteArray record;
    QDataStream stream(&record, QIODevice::WriteOnly);
    mPlugin->form()->presetSave(&stream);
    // "SPOU", version 101 and a null string.
    QCOMPARE(record.toHex(),
             QByteArray("53504f55"
                        "00000065"
                        "ffffffff"));
}

void TestSpoutPlugin::presetLoad_data()
{
    // The record after its id; the list afterwards and what is selected.
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("selected");
    QByteArray v100;
    // A version-100 record holds a QUuid rather than a name; the expected result is an unchanged
    // list and no selection.
    QDataStream(&v100, QIODevice::WriteOnly) << qint32(100) << QUuid::createUuid();
    QByteArray empty;
    // An empty name clears the selection.
    QDataStream(&empty, QIODevice::WriteOnly) << qint32(101) << QString();
    QByteArray ghost;
    // A name that is not running is added to the list and selected.
    QDataStream(&ghost, QIODevice::WriteOnly) << qint32(101) << QStringLiteral("Ghost");
    QByteArray running;
    QDataStream(&running, QIODevice::WriteOnly) << qint32(101) << QStringLiteral("Painter");
    QByteArray v102;
    // Versions 102 and -1 leave the list and the "Painter" selection as they were.
    QDataStream(&v102, QIODevice::WriteOnly) << qint32(102) << QStringLiteral("Ghost");
    QByteArray negative;
    QDataStream(&negative, QIODevice::WriteOnly) << qint32(-1) << QStringLiteral("Ghost");
    QTest::newRow("100") << v100 << QStringList{"Painter"} << QString();
    QTest::newRow("101 empty") << empty << QStringList{"Painter"} << QString();
    QTest::newRow("101 not running") << ghost << QStringList{"Painter", "Ghost"} << QStringLiteral("Ghost");
    QTest::newRow("101 running") << running << QStringList{"Painter"} << QStringLiteral("Painter");
    QTest::newRow("102") << v102 << QStringList{"Painter"} << QStringLiteral("Painter");
    QTest::newRow("-1") << negative << QStringList{"Painter"} << QStringLiteral("Painter");
}

void TestSpoutPlugin::presetLoad()
{
    QFETCH(QByteArray, record);
    QFETCH(QStringList, listed);
    QFETCH(QString, selected);
    QVERIFY(mGl.makeCurrent());
    FakeKit::running = {"Painter"};
    SpoutForm *form = mPlugin->form();
    form->updateReceiverList();
    form->selectedTexture(item("Painter"));
    // The host answers a selection by echoing it, as the main window does.
    connect(form, &SpoutForm::selectTexture, form, &SpoutForm::selectedTexture);
    // The load then runs with no context current.
    mGl.doneCurrent();

    QDataStream stream(record);
    form->presetLoad(&stream);
    QCOMPARE(this->listed(), listed);
    QCOMPARE(list()->currentItem() ? list()->currentItem()->text() : QString(), selected);
}

void TestSpoutPlugin::uuidOfASenderName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QUuid>("uuid");
    // Fixed expected values; the test checks the item reports this uuid, is found by it through
    // App, and names its texture after it.
    QTest::newRow("Sender1") << QStringLiteral("Sender1") << QUuid("{9ecbc303-728e-2ab9-1387-6e16dbad574f}");
    QTest::newRow("empty") << QString() << QUuid("{d41d8cd9-8f00-b204-e980-0998ecf8427e}");
}

void TestSpoutPlugin::uuidOfASenderName()
{
    QFETCH(QString, name);
    QFETCH(QUuid, uuid);
    SpoutListItem item(name);
    QCOMPARE(item.uuid(), uuid);
    // Constructing the item alone makes App find it under its uuid.
    QCOMPARE(App::instance()->findTexture(uuid), &item);
    QCOMPARE(item.texture()->objectName(), uuid.toString());
}

void TestSpoutPlugin::textureReceivesOnlyWhenUsedAndPlaying_data()
{
    QTest::addColumn<bool>("used");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("current");
    QTest::addColumn<bool>("received");
    QTest::newRow("used and playing") << true << false << true << true;
    QTest::newRow("unused") << false << false << true << false;
    QTest::newRow("paused") << true << true << true << false;
    QTest::newRow("no context") << true << false << false << false;
}

void TestSpoutPlugin::textureReceivesOnlyWhenUsedAndPlaying()
{
    QFETCH(bool, used);
    QFETCH(bool, paused);
    QFETCH(bool, current);
    QFETCH(bool, received);
    FakeKit::running = {"Painter"};
    TextureSpout texture;
    // Connecting with no context current (as a preset does) receives nothing.
    texture.connectToSender(QStringLiteral("Painter"));
    QCOMPARE(FakeKit::calls, QStringList{"open 'Painter'"});
    // The size comes from FakeKit::openReceiver's 16 x 16, with no image data received yet.
    QCOMPARE(texture.imageSize(), QSize(16, 16));
    QVERIFY(!texture.imageData());
    QVERIFY(texture.isAnimated());
    FakeKit::calls.clear();

    // addUse(0) leaves the texture unused, the "unused" row.
    texture.addUse(used ? 1 : 0);
    if (paused)
        texture.pause();
    if (current)
        QVERIFY(mGl.makeCurrent());
    QSignalSpy told(&texture, &TextureSpout::textureUpdate);
    // lastUpdate becomes 1234 only when this update received a frame, which the last comparison
    // checks.
    texture.update(1234, false);
    mGl.doneCurrent();
    // Declared for plug-ins, never emitted.
    QCOMPARE(told.count(), 0);
    QCOMPARE(FakeKit::calls, received ? QStringList{"receive"} : QStringList());
    QCOMPARE(texture.imageSize(), received ? QSize(32, 24) : QSize(16, 16));
    QCOMPARE(texture.lastUpdate() == 1234, received);
}

void TestSpoutPlugin::overlongNameIsTakenAsNone()
{
    TextureSpout texture;
    // A 256-character name is opened as an empty one and leaves the image size at -1 x -1, while
    // 255 characters pass through unchanged.
    texture.connectToSender(QString(256, 'n'));
    QCOMPARE(FakeKit::calls, QStringList{"open ''"});
    QCOMPARE(texture.imageSize(), QSize(-1, -1));
    texture.connectToSender(QString(255, 'n'));
    QCOMPARE(FakeKit::calls.last(), QStringLiteral("open '%1'").arg(QString(255, 'n')));
}

QUENWICK_TEST_MAIN(TestSpoutPlugin)
#include "tst_spoutplugin.moc"
