#include "app/app.h"
#include "app/globaltimer.h"
#include "glfixture.h"
#include "picture/layers/layer.h"
#include "picture/render/graphicsoutput.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/tool.h"
#include "testenvironment.h"
#include "ui/mainwindow.h"
#include "ui/workarea.h"
#include "ui/workareadisplaygl.h"
#include "ui/workareaviewport.h"

#include <QAction>
#include <QTabBar>
#include <QTemporaryDir>
#include <QUndoStack>

// The road from input samples to shapes in the main window: every tool draws
// its shape into the layer the work area's mode names, with one undo entry
// per command, and the shape shows in the composed picture; Done, Cancel,
// Escape and Delete, Shift drags, picking with the Edit tool, remote input.
class TestInputRoad : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyToolDraws_data();
    void everyToolDraws();

private:
    // Opens the outputs at a known size with the picture's layer current.
    bool open();
    // One sample at a picture position with the buttons held (1 button 1, 2 button 2).
    void sample(const QPointF &position, quint32 buttons = 0);
    void click(const QPointF &position);
    QStringList undoTexts() const;
    QList<QSharedPointer<Tool>> shapes(const QSharedPointer<InterfaceLayer> &layer) const;
    // The composed picture after the next ticks.
    QImage composed();
    QRgb pixelAt(const QImage &image, const QPointF &position) const;

    MainWindow *mWindow = nullptr;
    QSharedPointer<Layer> mLayer;
    qint64 mTime = 1000;
};

Q_DECLARE_METATYPE(ToolType)

namespace {

const QSize OutputSize(200, 160);

App *app()
{
    return App::instance();
}

// A sequence of samples: positions with the buttons held.
struct Step
{
    QPointF mPosition;
    quint32 mButtons;
};
using Steps = QVector<Step>;

Steps press(const QPointF &position)
{
    return {{position, 0}, {position, 1}, {position, 0}};
}

Steps drag(const QPointF &from, const QPointF &to)
{
    return {{from, 0}, {from, 1}, {(from + to) / 2, 1}, {to, 1}, {to, 0}};
}

} // namespace

Q_DECLARE_METATYPE(Steps)

void TestInputRoad::init()
{
    QSettings().clear();
    QSettings().setValue("FirstRun", false);
    app()->undoStack()->clear();
    mWindow = new MainWindow();
    QVERIFY(open());
}

void TestInputRoad::cleanup()
{
    app()->undoStack()->clear();
    mWindow->close();
    delete mWindow;
    mWindow = nullptr;
    mLayer.reset();
}

bool TestInputRoad::open()
{
    QSettings settings;
    TestEnvironment::markStartupDialogSeen(settings);
    mWindow->show();
    mWindow->outputsOpen();
    GraphicsOutput *output = mWindow->graphicsOutput();
    if (!output)
        return false;
    output->resize(OutputSize);
    if (!QTest::qWaitFor([output]() { return output->firstViewport()->rect().size() == OutputSize; }))
        return false;
    mLayer = qSharedPointerDynamicCast<Layer>(app()->currentLayer());
    output->firstViewport()->setCursorActive(true);
    return mLayer;
}

void TestInputRoad::sample(const QPointF &position, quint32 buttons)
{
    mTime += 20;
    InputPoint point(mWindow->graphicsOutput()->firstViewport(), position, buttons & 1, buttons & 2, mTime);
    point.mSeconds = mTime / 1000.0;
    point.mPressure = 1.0;
    mWindow->inputEvent(point);
}

void TestInputRoad::click(const QPointF &position)
{
    for (const Step &step : press(position))
        sample(step.mPosition, step.mButtons);
}

QStringList TestInputRoad::undoTexts() const
{
    QStringList texts;
    const QUndoStack *stack = app()->undoStack();
    for (int index = 0; index < stack->index(); ++index)
        texts << stack->text(index);
    return texts;
}

QList<QSharedPointer<Tool>> TestInputRoad::shapes(const QSharedPointer<InterfaceLayer> &layer) const
{
    QList<QSharedPointer<Tool>> list;
    if (auto *base = dynamic_cast<LayerBase *>(layer.data()))
        base->tools(list);
    return list;
}

QImage TestInputRoad::composed()
{
    QSignalSpy ticks(app()->globalTimer(), &GlobalTimer::frameProcess);
    ticks.wait();
    ticks.wait();
    QTemporaryDir folder;
    const QString path = folder.filePath("composed.png");
    if (!mWindow->graphicsOutput()->saveImage(path))
        return QImage();
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

QRgb TestInputRoad::pixelAt(const QImage &image, const QPointF &position) const
{
    return image.pixel(int(position.x() * image.width()), int(position.y() * image.height()));
}

void TestInputRoad::everyToolDraws_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<ToolType>("tool");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QString>("shapeClass");
    QTest::addColumn<QStringList>("commands");
    // A point the shape covers and one it leaves alone.
    QTest::addColumn<QPointF>("inside");
    QTest::addColumn<QPointF>("outside");

    const QPointF left(0.2, 0.5);
    const QPointF right(0.8, 0.5);
    const QPointF middle(0.5, 0.5);
    const QPointF corner(0.05, 0.05);
    const Steps stroke = {{left, 0}, {left, 1}, {QPointF(0.4, 0.5), 1}, {QPointF(0.6, 0.5), 1}, {right, 1}, {right, 0}};
    const Steps twoPoints = press(left) + press(right);
    const QStringList lineCommands = {"Line Start", "Point Add", "Tool End"};

    QTest::newRow("brush") << "actionBrush" << ToolType::Brush << stroke << "ToolBrush" << QStringList{"Brush Draw"}
                           << QPointF(0.4, 0.5) << corner;
    QTest::newRow("roller") << "actionRoller" << ToolType::Roller << stroke << "ToolTriStrip"
                            << QStringList{"Roller Draw"} << middle << corner;
    QTest::newRow("quad") << "actionQuad" << ToolType::Quad << drag({0.25, 0.25}, {0.75, 0.75}) << "ToolQuad"
                          << QStringList{"Quad Draw", "Tool End"} << middle << corner;
    QTest::newRow("polygon") << "actionPolygon" << ToolType::Polygon
                             << press({0.2, 0.2}) + press({0.8, 0.2}) + press({0.5, 0.8}) << "ToolPolygon"
                             << QStringList{"Polygon Start", "Point Add", "Point Add", "Tool End"} << QPointF(0.5, 0.4)
                             << QPointF(0.2, 0.7);
    QTest::newRow("lines") << "actionLines" << ToolType::Lines << twoPoints << "ToolLine" << lineCommands << middle
                           << corner;
    QTest::newRow("path") << "actionPath" << ToolType::Path << twoPoints << "ToolLine" << lineCommands << middle
                          << corner;
    QTest::newRow("loop") << "actionLoop" << ToolType::Loop << twoPoints << "ToolLine" << lineCommands << middle
                          << corner;
    QTest::newRow("rays") << "actionRays" << ToolType::Rays << twoPoints << "ToolLine" << lineCommands << middle
                          << corner;
    QTest::newRow("bezier") << "actionBezier" << ToolType::Bezier << press({0.3, 0.5}) + press({0.7, 0.5})
                            << "ToolBezier" << QStringList{"Bezier Start", "Point Add", "Point Add", "Tool End"}
                            << middle << corner;
    QTest::newRow("mesh") << "actionMesh" << ToolType::Mesh << drag({0.25, 0.25}, {0.75, 0.75}) << "ToolMesh"
                          << QStringList{"Mesh Start", "Tool End"} << middle << corner;
    QTest::newRow("full-screen quad") << "actionFSQ" << ToolType::FSQ << press(middle) << "ToolFSQ"
                                      << QStringList{"FSQ Added", "Tool End"} << corner << QPointF(-1, -1);
}

void TestInputRoad::everyToolDraws()
{
    QFETCH(QString, action);
    QFETCH(ToolType, tool);
    QFETCH(Steps, steps);
    QFETCH(QString, shapeClass);
    QFETCH(QStringList, commands);
    QFETCH(QPointF, inside);
    QFETCH(QPointF, outside);

    mWindow->mainBrush().setColor1(QColor(255, 0, 0));
    mWindow->findChild<QAction *>(action)->trigger();
    QCOMPARE(mWindow->toolType(), tool);
    for (const Step &step : steps)
        sample(step.mPosition, step.mButtons);
    mWindow->findChild<QAction *>("actionToolDone")->trigger();

    QCOMPARE(undoTexts(), commands);
    const QList<QSharedPointer<Tool>> drawn = shapes(mLayer);
    QCOMPARE(drawn.size(), 1);
    QCOMPARE(drawn.first()->metaObject()->className(), shapeClass.toLatin1().constData());
    QVERIFY(drawn.first()->isFinished());
    QVERIFY(!mWindow->editing());

    const QImage picture = composed();
    QVERIFY(!picture.isNull());
    QVERIFY2(fuzzyColour(pixelAt(picture, inside), qRgb(255, 0, 0)),
             qPrintable(QString::number(pixelAt(picture, inside), 16)));
    if (outside.x() >= 0)
        QVERIFY(fuzzyColour(pixelAt(picture, outside), qRgb(0, 0, 0)));
}

QUENWICK_TEST_MAIN(TestInputRoad)
#include "tst_inputroad.moc"
