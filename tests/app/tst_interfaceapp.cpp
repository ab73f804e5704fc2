/*
 * Tests the application interface as plug-ins call it through App::instance(). It covers texture
 * and object lookup by uuid, the list of updating textures, statistics, fitting texture sizes to
 * the maximum size and to non-power-of-two support, hashing files, the current layer and
 * selections held without ownership together with the signals they send, and the forwards to the
 * main window, both with and without a window. The fake sources, layers and shapes carry no
 * content, so only the application's own records are tested. LayerSignals records hub signals as
 * short strings so that order can be compared as a list. The last slot relies on the slot before
 * it deleting its window, which leaves no main window.
 */
#include "app/app.h"
#include "app/events/eventlayer.h"
#include "gl/glfixture.h"
#include "interfaces/interfaceapp.h"
#include "interfaces/interfacetexture.h"
#include "picture/layers/layerbase.h"
#include "picture/tools/brush/brush.h"
#include "picture/tools/tool.h"
#include "pipefile.h"
#include "testenvironment.h"
#include "ui/mainwindow.h"

#include <QDir>
#include <QDockWidget>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtConcurrent>

// The application interface as plug-ins see it: registries, statistics,
// texture fitting, file identity and the forwards to the main window.
class TestInterfaceApp : public QObject
{
    Q_OBJECT

private slots:
    void textureRegistryFindsTheLatestLiveSource();
    void objectRegistryHoldsNoObjectAlive();
    void updatingListKeepsDuplicates();
    void statisticsCountAndSum();
    void fitTextureSize_data();
    void fitTextureSize();
    void fitTextureSizeIsTheFirstContextsOnEveryThread();
    void fitTextureSizeMayWriteItsSource();
    void fileHash_data();
    void fileHash();
    void fileHashOfNoPlainFile_data();
    void fileHashOfNoPlainFile();
    void setCurrentLayerSignalsInOrder();
    void currentLayerIsHeldWeakly();
    void selectionsAreHeldWeakly();
    void forwardsReachTheMainWindow();
    void forwardsWithoutMainWindowAreHarmless();
};

namespace {

// Returns the interface type so that calls go through InterfaceApp as they do for plug-ins;
// members that only App has are reached through App::instance().
InterfaceApp *app()
{
    return App::instance();
}

// A texture source that has a uuid and nothing else.
class FakeTextureSource : public InterfaceTexture
{
public:
    explicit FakeTextureSource(const QUuid &uuid)
        : mUuid(uuid)
    {
    }
    QSharedPointer<Texture> texture() override { return QSharedPointer<Texture>(); }
    bool hasTexture() const override { return false; }
    QUuid uuid() const override { return mUuid; }
    QUuid mUuid;
};

// A layer of the program's own kind, with nothing added.
class TestLayer : public LayerBase
{
};

// A layer of another kind than the program's own, holding nothing.
class OtherLayer : public InterfaceLayer
{
public:
    QUuid uuid() const override { return mUuid; }
    QObject *object() override { return nullptr; }
    QObject *layerObject() override { return nullptr; }
    QSharedPointer<InterfaceTool> currentTool() const override { return {}; }
    void addTool(QSharedPointer<InterfaceTool>) override {}
    void removeTool(QSharedPointer<InterfaceTool>) override {}
    void moveToolDown(QSharedPointer<InterfaceTool>) override {}
    void moveToolUp(QSharedPointer<InterfaceTool>) override {}
    void moveToolToBottom(QSharedPointer<InterfaceTool>) override {}
    void moveToolToTop(QSharedPointer<InterfaceTool>) override {}
    void setToolVisible(QSharedPointer<InterfaceTool>, bool) override {}
    QSharedPointer<InterfaceTool> findTool(const QUuid &) const override { return {}; }

private:
    QUuid mUuid = QUuid::createUuid();
};

// A shape that is a Tool, the kind the selection keeps.
class TestShape : public Tool
{
};

// A shape that is not a Tool.
class OtherShape : public InterfaceTool
{
public:
    QUuid uuid() const override { return mUuid; }
    QString name() const override { return QStringLiteral("other"); }
    bool isVisible() const override { return true; }
    void setVisible(bool) override {}
    void updateControl(QString, QVariantList) override {}
    const Brush &brush() const override { return mBrush; }
    Brush &brush() override { return mBrush; }
    bool contains(const QPointF &) const override { return false; }
    // The copy gets a uuid of its own from the member initialiser.
    InterfaceTool *clone() const override { return new OtherShape(); }

private:
    QUuid mUuid = QUuid::createUuid();
    Brush mBrush;
};

// Every signal of the layer hub, in order, with its layers, and the
// application's own layerChanged, which is declared but never emitted.
class LayerSignals
{
public:
    LayerSignals()
    {
        // Every hub signal below comes from the events object's layer part.
        EventLayer *hub = App::instance()->events()->layer();
        using Layer = QSharedPointer<InterfaceLayer>;
        // Each connection is kept so the destructor can undo it; the lambdas capture this and must
        // not run after the recorder is gone.
        mConnections << QObject::connect(hub, &EventLayer::layerAboutToChange, [this] {
            calls << "aboutToChange";
        }) << QObject::connect(hub, &EventLayer::layerChanged, [this](Layer old, Layer current) {
            calls << QStringLiteral("changed %1 %2").arg(name(old), name(current));
        }) << QObject::connect(hub, &EventLayer::layerSelected, [this](Layer layer) {
            calls << QStringLiteral("selected %1").arg(name(layer));
        }) << QObject::connect(App::instance(), &App::layerChanged, [this](Layer old, Layer current) {
            calls << QStringLiteral("app changed %1 %2").arg(name(old), name(current));
        });
    }
    ~LayerSignals()
    {
        for (const QMetaObject::Connection &connection : qAsConst(mConnections))
            QObject::disconnect(connection);
    }
    // Returns the calls recorded so far and clears them, so each check sees only what happened
    // since the previous take.
    QStringList take()
    {
        const QStringList taken = calls;
        calls.clear();
        return taken;
    }

    // Labels the tests give their layers, looked up by raw pointer.
    QMap<InterfaceLayer *, QString> names;
    QStringList calls;

private:
    QString name(const QSharedPointer<InterfaceLayer> &layer) const
    {
        // A null layer is written "null", as in the expected lists.
        return layer ? names.value(layer.data()) : QStringLiteral("null");
    }
    QList<QMetaObject::Connection> mConnections;
};

} // namespace

// A library panel as the main window sees it: picks a brush and hears the echo.
class FakeBrushSource : public QObject
{
    Q_OBJECT
signals:
    void selectBrush(InterfaceTexture *source);
public slots:
    // Records every selection echoed back, null included.
    void selectedBrush(InterfaceTexture *source) { echoes << source; }

public:
    QList<InterfaceTexture *> echoes;
};

void TestInterfaceApp::textureRegistryFindsTheLatestLiveSource()
{
    const QUuid id = QUuid::createUuid();
    // The third source has a null uuid.
    FakeTextureSource first(id), second(id), unnamed{QUuid()};
    app()->registerTexture(&first);
    // A newer registration with the same uuid is found ahead of the older one.
    QCOMPARE(app()->findTexture(id), &first);
    app()->registerTexture(&second);
    QCOMPARE(app()->findTexture(id), &second);
    // Library files may repeat a uuid: it stays findable while either source lives.
    app()->unregisterTexture(&second);
    QCOMPARE(app()->findTexture(id), &first);
    app()->registerTexture(&second);
    app()->unregisterTexture(&first);
    QCOMPARE(app()->findTexture(id), &second);
    // Unregistering a source that is not registered changes nothing.
    app()->unregisterTexture(&first);
    QCOMPARE(app()->findTexture(id), &second);
    app()->unregisterTexture(&second);
    QCOMPARE(app()->findTexture(id), nullptr);

    app()->registerTexture(&unnamed);
    // A null uuid is never found, even when a source with it is registered.
    QCOMPARE(app()->findTexture(QUuid()), nullptr);
    app()->unregisterTexture(&unnamed);
}

void TestInterfaceApp::objectRegistryHoldsNoObjectAlive()
{
    const QUuid id = QUuid::createUuid();
    // Built on the heap so it can be deleted while it is still registered.
    QObject *first = new QObject();
    QObject second;
    app()->registerObject(id, first);
    QCOMPARE(app()->findObject(id), first);
    delete first;
    // The registry sees the deletion and no longer returns the object.
    QCOMPARE(app()->findObject(id), nullptr);
    // Registering a second object under the same uuid replaces the first.
    app()->registerObject(id, &second);
    QCOMPARE(app()->findObject(id), &second);
    app()->unregisterObject(id);
    QCOMPARE(app()->findObject(id), nullptr);
    QCOMPARE(app()->findObject(QUuid()), nullptr);
}

void TestInterfaceApp::updatingListKeepsDuplicates()
{
    // The list holds plain pointers and never touches the textures.
    int a = 0, b = 0;
    Texture *first = reinterpret_cast<Texture *>(&a);
    Texture *second = reinterpret_cast<Texture *>(&b);
    app()->addUpdatingTexture(first);
    app()->addUpdatingTexture(second);
    // The same pointer may appear more than once; the list then holds three entries.
    app()->addUpdatingTexture(first);
    QCOMPARE(App::instance()->updatingTextures(), QList<Texture *>({first, second, first}));
    // Removing a pointer removes every copy of it.
    app()->removeUpdatingTexture(first);
    QCOMPARE(App::instance()->updatingTextures(), QList<Texture *>({second}));
    // Removing a pointer that is no longer listed does nothing.
    app()->removeUpdatingTexture(first);
    app()->removeUpdatingTexture(second);
    QVERIFY(App::instance()->updatingTextures().isEmpty());
}

void TestInterfaceApp::statisticsCountAndSum()
{
    app()->recordStatistic("decode", 5);
    app()->recordStatistic("upload", 7);
    app()->recordStatistic("decode", 3);
    const QMap<QString, StatisticEntry> statistics = App::instance()->takeStatistics();
    QCOMPARE(statistics.size(), 2);
    QCOMPARE(statistics.value("decode").name, QString("decode"));
    QCOMPARE(statistics.value("decode").count, 2);
    // Sum of both decode records, 5 + 3.
    QCOMPARE(statistics.value("decode").sum, qint64(8));
    QCOMPARE(statistics.value("upload").count, 1);
    QCOMPARE(statistics.value("upload").sum, qint64(7));
    // Taking them starts new counts.
    QVERIFY(App::instance()->statistics().isEmpty());
}

void TestInterfaceApp::fitTextureSize_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("npot");
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("texture");
    QTest::newRow("within the limit") << 4096 << true << QSize(640, 480) << QSize(640, 480) << QSize(640, 480);
    // Without non-power-of-two textures each side rounds up: 640 to 1024 and 480 to 512, while the
    // image keeps its size.
    QTest::newRow("no npot: powers of two") << 4096 << false << QSize(640, 480) << QSize(640, 480) << QSize(1024, 512);
    QTest::newRow("exact powers stay") << 4096 << false << QSize(512, 1) << QSize(512, 1) << QSize(512, 1);
    // 5000 is over 4096, so both sides scale by 4096/5000: 2500 × 4096 / 5000 = 2048.
    QTest::newRow("wide") << 4096 << true << QSize(5000, 2500) << QSize(4096, 2048) << QSize(4096, 2048);
    // The height sets the scale here: 100 × 4096 / 8192 = 50.
    QTest::newRow("tall") << 4096 << true << QSize(100, 8192) << QSize(50, 4096) << QSize(50, 4096);
    // 100 × 4096 / 4097 is 99.97, which is cut down to 99 rather than rounded.
    QTest::newRow("truncated") << 4096 << true << QSize(4097, 100) << QSize(4096, 99) << QSize(4096, 99);
    // 1 × 16384 / 20000 is 0.8, which would cut to 0; a side is kept at 1 or more.
    QTest::newRow("thin side kept") << 16384 << true << QSize(20000, 1) << QSize(16384, 1) << QSize(16384, 1);
    // 3 × 16384 / 20000 is 2.46, giving 2, and 2 and 16384 are already powers of two.
    QTest::newRow("thin side kept, tall") << 16384 << false << QSize(3, 20000) << QSize(2, 16384) << QSize(2, 16384);
    // 3 × 4096 / 9000 is 1.37, giving 1; both sides are powers of two, so the texture matches the
    // image.
    QTest::newRow("wide, no npot") << 4096 << false << QSize(9000, 3) << QSize(4096, 1) << QSize(4096, 1);
    // An empty image stays empty, but the texture is 1 × 1, the power of two given for 0.
    QTest::newRow("empty") << 4096 << false << QSize(0, 0) << QSize(0, 0) << QSize(1, 1);
}

void TestInterfaceApp::fitTextureSize()
{
    QFETCH(int, limit);
    QFETCH(bool, npot);
    QFETCH(QSize, source);
    QFETCH(QSize, image);
    QFETCH(QSize, texture);

    App::instance()->setMaximumTextureSize(limit);
    App::instance()->setNpotTextures(npot);
    QSize imageSize, textureSize;
    app()->fitTextureSize(source, imageSize, textureSize);
    // Restored before the comparisons, since a failing QCOMPARE returns at once and would leave
    // the limit changed for later slots.
    App::instance()->setMaximumTextureSize(512);
    QCOMPARE(imageSize, image);
    QCOMPARE(textureSize, texture);
}

void TestInterfaceApp::fitTextureSizeIsTheFirstContextsOnEveryThread()
{
    // The first context decides (llvmpipe has non-power-of-two textures);
    // a thread of the pool, where no context is current, fits the same.
    GLFixture gl;
    QVERIFY(gl.initialise(QSize(4, 4)));
    // Reads the capabilities of the fixture's context, which is current at this point.
    App::instance()->initialiseOpenGL(nullptr);
    QVERIFY(App::instance()->openGLInitialised());
    // No context is current from here on, on this thread or on the pool thread.
    gl.doneCurrent();
    App::instance()->setMaximumTextureSize(4096);
    QSize imageSize, textureSize;
    // Fitted on a pool thread, waiting until it is done before going on.
    QtConcurrent::run([&]() { app()->fitTextureSize(QSize(200, 150), imageSize, textureSize); }).waitForFinished();
    QSize guiImage, guiTexture;
    app()->fitTextureSize(QSize(200, 150), guiImage, guiTexture);
    App::instance()->setMaximumTextureSize(512);
    QCOMPARE(imageSize, QSize(200, 150));
    QCOMPARE(textureSize, QSize(200, 150));
    // The GUI thread, also without a current context, gets the same texture size.
    QCOMPARE(guiTexture, textureSize);
}

void TestInterfaceApp::fitTextureSizeMayWriteItsSource()
{
    App::instance()->setMaximumTextureSize(4096);
    QSize size(5000, 2500), textureSize;
    // The same QSize is both the source and the image result; it is read before it is written.
    app()->fitTextureSize(size, size, textureSize);
    App::instance()->setMaximumTextureSize(512);
    QCOMPARE(size, QSize(4096, 2048));
    QCOMPARE(textureSize, QSize(4096, 2048));
}

void TestInterfaceApp::fileHash_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("empty") << qint64(0);
    QTest::newRow("short") << qint64(1000);
    // The last two rows sit at and just past 10 MiB, the most that is hashed.
    QTest::newRow("exactly 10 MiB") << qint64(10 * 1024 * 1024);
    QTest::newRow("longer than 10 MiB") << qint64(10 * 1024 * 1024 + 12345);
}

void TestInterfaceApp::fileHash()
{
    QFETCH(qint64, size);
    QTemporaryFile file;
    QVERIFY(file.open());
    QByteArray data(int(size), Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 7 + i / 1000) & 0xff);
    QCOMPARE(file.write(data), size);
    file.close();

    // The first 10 MiB hashed by coreutils, read back in RFC 4122 byte order.
    QProcess md5;
    // The file name is passed as $0, so the shell never parses it; 10485760 is 10 × 1024 × 1024.
    md5.start("sh", {"-c", "head -c 10485760 \"$0\" | md5sum", file.fileName()});
    QVERIFY(md5.waitForFinished());
    // md5sum prints 32 hex digits before the file name; only the digits are kept.
    const QByteArray digest = QByteArray::fromHex(md5.readAllStandardOutput().left(32));
    QCOMPARE(digest.size(), 16);

    // fileHash logs this debug message; expecting it keeps it out of the test output, and qDebug
    // quotes the string.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("\"Creating hash for %1\"").arg(file.fileName())));
    // The digest read as RFC 4122 bytes makes the uuid hold the MD5 bytes in order.
    QCOMPARE(App::fileHash(file.fileName()), QUuid::fromRfc4122(digest));
}

void TestInterfaceApp::fileHashOfNoPlainFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("pipe") << "pipe";
    QTest::newRow("folder") << "folder";
    QTest::newRow("missing") << "missing";
}

// Hashing never waits for another program to write into a pipe.
void TestInterfaceApp::fileHashOfNoPlainFile()
{
    QFETCH(QString, kind);
    QTemporaryDir folder;
    // For the "missing" kind nothing is made at this path.
    const QString path = folder.filePath("film.mp4");
    if (kind == "pipe")
        QVERIFY(makePipe(path));
    else if (kind == "folder")
        QVERIFY(QDir().mkpath(path));
    // Hashed on a pool thread, so a hash that blocked on the pipe would leave the test thread free
    // to report the timeout.
    const QFuture<QUuid> hash = QtConcurrent::run([path]() { return App::fileHash(path); });
    QTRY_VERIFY_WITH_TIMEOUT(hash.isFinished(), 30000);
    // Each kind gives a null uuid.
    QVERIFY(hash.result().isNull());
    // Released, had it waited.
    releasePipeReaders(path);
}

void TestInterfaceApp::setCurrentLayerSignalsInOrder()
{
    LayerSignals events;
    // One layer of the program's own kind and one of another kind; both are taken as current.
    QSharedPointer<InterfaceLayer> a(new TestLayer()), b(new OtherLayer());
    events.names = {{a.data(), "a"}, {b.data(), "b"}};

    app()->setCurrentLayer(a);
    QCOMPARE(events.take(), QStringList({"aboutToChange", "changed null a", "selected a"}));
    QCOMPARE(app()->currentLayer(), a);
    // Setting the current layer again sends no signals.
    app()->setCurrentLayer(a);
    QCOMPARE(events.take(), QStringList());
    app()->setCurrentLayer(b);
    QCOMPARE(events.take(), QStringList({"aboutToChange", "changed a b", "selected b"}));
    app()->setCurrentLayer(nullptr);
    QCOMPARE(events.take(), QStringList({"aboutToChange", "changed b null", "selected null"}));
    QVERIFY(app()->currentLayer().isNull());
    // Setting null while no layer is current sends nothing.
    app()->setCurrentLayer(nullptr);
    QCOMPARE(events.take(), QStringList());
}

void TestInterfaceApp::currentLayerIsHeldWeakly()
{
    LayerSignals events;
    QSharedPointer<InterfaceLayer> layer(new TestLayer());
    app()->setCurrentLayer(layer);
    events.take();
    // Drops the last strong reference; the application only observes the layer, so it dies here.
    layer.reset();
    QVERIFY(app()->currentLayer().isNull());
    // A layer that died is no longer current: setting none changes nothing.
    app()->setCurrentLayer(nullptr);
    QCOMPARE(events.take(), QStringList());
}

void TestInterfaceApp::selectionsAreHeldWeakly()
{
    QSharedPointer<TestShape> shape(new TestShape());
    app()->setSelectedShape(shape);
    QCOMPARE(app()->selectedShape().data(), shape.data());
    // A shape that is no Tool clears the selection.
    app()->setSelectedShape(QSharedPointer<InterfaceTool>(new OtherShape()));
    QVERIFY(app()->selectedShape().isNull());
    // The shape's only strong reference is the test's own, so the selection clears when the test
    // resets it.
    app()->setSelectedShape(shape);
    shape.reset();
    QVERIFY(app()->selectedShape().isNull());

    QSharedPointer<InterfaceLayer> mask(new TestLayer());
    // The layer mask is held the same way.
    app()->setSelectedLayerMask(mask);
    QCOMPARE(app()->selectedLayerMask(), mask);
    mask.reset();
    QVERIFY(app()->selectedLayerMask().isNull());
}

void TestInterfaceApp::forwardsReachTheMainWindow()
{
    MainWindow *window = new MainWindow();
    // A newly built main window is what mainWindow() returns, with no call in the test to register
    // it.
    QCOMPARE(app()->mainWindow(), window);
    QCOMPARE(app()->object(), App::instance());
    // The application object itself casts to the interface.
    QCOMPARE(qobject_cast<InterfaceApp *>(QCoreApplication::instance()), app());
    QCOMPARE(app()->outputWindow(), nullptr);
    QCOMPARE(app()->auxiliaryObject(), nullptr);

    // Counted first, so the docks the window builds for itself do not change the checks below.
    const int formDocks = window->docks().size();
    QDockWidget *first = new QDockWidget("Panel", window);
    QDockWidget *second = new QDockWidget("Panel", window);
    app()->registerDockWidget(first);
    app()->registerDockWidget(second);
    // Two docks with the same title take one entry, and the later one wins.
    QCOMPARE(window->docks().size(), formDocks + 1);
    QCOMPARE(window->docks().value("Panel"), second);

    FakeBrushSource source;
    app()->addBrushSource(&source);
    FakeTextureSource picked(QUuid::createUuid());
    // Selecting through the source comes back through its selectedBrush slot, in order and with
    // null passed on.
    emit source.selectBrush(&picked);
    emit source.selectBrush(nullptr);
    QCOMPARE(source.echoes, QList<InterfaceTexture *>({&picked, nullptr}));

    QVERIFY(app()->brushTexture0().isNull());
    QVERIFY(app()->brushTexture1().isNull());
    // A file that can't be played still becomes a tile of the texture library.
    QWidget *tile = app()->addTexture("missing.png");
    QVERIFY(tile);
    // The tile is placed in the window's child named mTextureContainer.
    QCOMPARE(tile->parentWidget(), window->findChild<QWidget *>("mTextureContainer"));
    // A uuid that no layer has gives a null layer.
    QVERIFY(app()->findLayer(QUuid::createUuid()).isNull());

    // A deleted main window is no longer reached.
    delete window;
    QCOMPARE(app()->mainWindow(), nullptr);
}

void TestInterfaceApp::forwardsWithoutMainWindowAreHarmless()
{
    // The window of the slot before has been deleted, so none is reached.
    QCOMPARE(app()->mainWindow(), nullptr);
    QDockWidget dock("Lost");
    // With no main window, registering a dock, adding a brush source or sending escape must not
    // fail.
    app()->registerDockWidget(&dock);
    FakeBrushSource source;
    app()->addBrushSource(&source);
    app()->escapeEvent();
    QCOMPARE(app()->outputWindow(), nullptr);
    // Without a window no texture tile can be made.
    QCOMPARE(app()->addTexture("missing.png"), nullptr);
    QVERIFY(app()->findLayer(QUuid::createUuid()).isNull());
    // Editing a tool with no main window is expected simply to return.
    app()->editTool(QSharedPointer<InterfaceLayer>(new TestLayer()), QSharedPointer<InterfaceTool>(new TestShape()));
}

QUENWICK_TEST_MAIN(TestInterfaceApp)
#include "tst_interfaceapp.moc"
