#include "app/app.h"
#include "shapes/layertreetestapp.h"
#include "testenvironment.h"

#include "picture/layers/layer.h"
#include "picture/render/graphicsoutput.h"
#include "picture/render/graphicsviewport.h"
#include "ui/mainwindow.h"
#include "ui/workarea/workarea.h"
#include "ui/workarea/workareadisplaygl.h"
#include "ui/workarea/workareaviewport.h"

#include <QTabBar>
#include <QtTest>

namespace {

LayerTreeTestApp *app()
{
    return static_cast<LayerTreeTestApp *>(App::instance());
}

int paints = 0;

void countPaint(void *)
{
    ++paints;
}

// Counts the repaints a window is asked for.
class UpdateRequests : public QObject
{
public:
    int mCount = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            ++mCount;
        return false;
    }
};

} // namespace

// The work area in its place in the main window: linked to the output once
// it opens, its samples reaching the main window, repainted on the ticks
// that change what it shows, and on every tick while it shows a preview.
class TestWorkAreaInMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void linkedToTheOutput();
    void samplesMoveTheOutputsCross();
    void previewRepaintsTheOpenGLDisplayEveryTick_data();
    void previewRepaintsTheOpenGLDisplayEveryTick();
    void openGLDisplayRepaintsWhenItsPictureChanges_data();
    void openGLDisplayRepaintsWhenItsPictureChanges();

private:
    MainWindow *mWindow = nullptr;
    WorkArea *mWorkArea = nullptr;
    GraphicsViewport *mOutput = nullptr;
    QSharedPointer<Layer> mLayer;
};

void TestWorkAreaInMainWindow::init()
{
    QSettings settings;
    TestEnvironment::markStartupDialogSeen(settings);
    mWindow = new MainWindow;
    mWorkArea = mWindow->findChild<WorkArea *>(QStringLiteral("mWorkArea"));
    QVERIFY(mWorkArea);
    mWindow->show();
    mWindow->outputsOpen();
    QVERIFY(mWindow->graphicsOutput());
    mOutput = mWindow->graphicsOutput()->firstViewport();
    QVERIFY(QTest::qWaitFor([this]() { return mOutput->compositeFramebuffer(); }));
    QVERIFY(QTest::qWaitForWindowExposed(mWorkArea->displayGL()));
    app()->stopGlobalTimer();
    mLayer = QSharedPointer<Layer>::create();
    app()->mLayers.append(mLayer);
    mLayer->setParentLayer(qSharedPointerDynamicCast<Layer>(mOutput->rootLayer()));
    mLayer->setLayerIndex(0);
    app()->setCurrentLayer(mLayer);
}

void TestWorkAreaInMainWindow::cleanup()
{
    app()->setCurrentLayer({});
    // Layer images go with the layers and need the output's context.
    mWindow->graphicsOutput()->renderNow();
    app()->mLayers.clear();
    mLayer.clear();
    mWindow->close();
    delete mWindow;
}

void TestWorkAreaInMainWindow::linkedToTheOutput()
{
    QCOMPARE(mWorkArea->viewport()->viewport(), mOutput);
    // The view fits the output's picture: its centre is the display's centre.
    const QSize display = mWorkArea->displayGL()->size();
    const QPointF centre = mWorkArea->viewport()->transformInverse().map(QPointF(0.5, 0.5));
    QVERIFY(qAbs(centre.x() - (display.width() - 1) / 2) <= 0.5);
    QVERIFY(qAbs(centre.y() - (display.height() - 1) / 2) <= 0.5);
}

void TestWorkAreaInMainWindow::samplesMoveTheOutputsCross()
{
    WorkAreaDisplayGL *display = mWorkArea->displayGL();
    const QPointF at = mWorkArea->viewport()->transformInverse().map(QPointF(0.25, 0.75));
    mOutput->setToolDecorationChanged(false);
    QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(display, &move);
    QVERIFY(std::abs(mOutput->cursorPosition().x() - 0.25) < 0.01);
    QVERIFY(std::abs(mOutput->cursorPosition().y() - 0.75) < 0.01);
    QVERIFY(mOutput->cursorActive());
    QVERIFY(mOutput->toolDecorationChanged());
}

void TestWorkAreaInMainWindow::previewRepaintsTheOpenGLDisplayEveryTick_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("painted");

    QTest::newRow("editor") << int(EditMode::Editor) << true;
    QTest::newRow("masking") << int(EditMode::Masking) << true;
    QTest::newRow("mapping: no picture, no callback") << int(EditMode::Mapping) << false;
}

void TestWorkAreaInMainWindow::previewRepaintsTheOpenGLDisplayEveryTick()
{
    QFETCH(int, mode);
    QFETCH(bool, painted);
    mWorkArea->tabBar()->setCurrentIndex(mode);
    // The mask exists from the layer's first update on.
    mWindow->onGlobalTimer(10);
    mWorkArea->tabBar()->setCurrentIndex(int(EditMode::Editor));
    mWorkArea->tabBar()->setCurrentIndex(mode);
    QCoreApplication::processEvents();
    QCOMPARE(bool(app()->selectedLayerMask()), mode == int(EditMode::Masking));
    mWorkArea->viewport()->setPaintCallback(countPaint, nullptr);
    // Other windows on the display may expose it too: each tick paints at least once.
    for (qint64 time : {20, 40}) {
        paints = 0;
        mOutput->setToolDecorationChanged(false);
        mWindow->onGlobalTimer(time);
        QCoreApplication::processEvents();
        QVERIFY2(painted ? paints >= 1 : paints == 0, QByteArray::number(paints));
    }
    mWorkArea->viewport()->setPaintCallback(nullptr, nullptr);
}

void TestWorkAreaInMainWindow::openGLDisplayRepaintsWhenItsPictureChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("repainted");
    QTest::newRow("nothing") << QString() << false;
    QTest::newRow("layer opacity") << "opacity" << true;
    QTest::newRow("background colour") << "background" << true;
    QTest::newRow("shapes marked") << "decoration" << true;
    QTest::newRow("current layer") << "layer" << true;
}

void TestWorkAreaInMainWindow::openGLDisplayRepaintsWhenItsPictureChanges()
{
    QFETCH(QString, change);
    QFETCH(bool, repainted);
    UpdateRequests requests;
    mWorkArea->displayGL()->installEventFilter(&requests);
    qint64 time = 0;
    // Ticks until one asks for no repaint: the new layer, and windows the
    // display server exposes late, ask for a few first.
    const auto settle = [&]() {
        for (int tick = 0; tick < 50; ++tick) {
            requests.mCount = 0;
            mWindow->onGlobalTimer(time += 20);
            QCoreApplication::processEvents();
            if (requests.mCount == 0)
                return true;
        }
        return false;
    };
    QVERIFY(settle());

    if (change == "opacity")
        mLayer->setOpacity(0.5);
    else if (change == "background")
        app()->setBackgroundColour(Qt::darkCyan);
    else if (change == "decoration")
        mOutput->setToolDecorationChanged(true);
    else if (change == "layer")
        app()->setCurrentLayer({});
    requests.mCount = 0;
    mWindow->onGlobalTimer(time += 20);
    QCoreApplication::processEvents();
    QCOMPARE(requests.mCount > 0, repainted);
    // Once shown, the same picture is not painted again.
    QVERIFY(settle());
}

QUENWICK_TEST_MAIN_WITH(LayerTreeTestApp, TestWorkAreaInMainWindow)
#include "tst_workareainmainwindow.moc"
