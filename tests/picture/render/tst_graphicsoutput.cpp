#include "app/app.h"
#include "glfixture.h"
#include "testenvironment.h"

#include "picture/render/graphicsoutput.h"
#include "picture/render/graphicsviewport.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_2_1>
#include <QScreen>
#include <QSettings>
#include <QTabletEvent>
#include <QtTest>

namespace {

App *app() { return App::instance(); }

// The composite's pixels, top row first, as stored (alpha not applied).
QImage compositeImage(GraphicsOutput *output)
{
    QOpenGLFramebufferObject *framebuffer = output->firstViewport()->compositeFramebuffer();
    QImage image(framebuffer->size(), QImage::Format_RGBA8888);
    auto *functions = QOpenGLContext::currentContext()->versionFunctions<QOpenGLFunctions_2_1>();
    functions->initializeOpenGLFunctions();
    framebuffer->bind();
    functions->glReadPixels(0, 0, image.width(), image.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    framebuffer->release();
    return image.mirrored();
}

} // namespace

// The output window under Xvfb: its context and frames, resizing, input
// samples, keys, screens, full screen, background colour and screenshots.
class TestGraphicsOutput : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void mainWindowOpensAndRendersTheOutput();

private:
    GraphicsOutput *showOutput(const QSize &size = QSize(800, 600));

    GraphicsOutput *mOutput = nullptr;
};

void TestGraphicsOutput::init()
{
    QSettings().clear();
    app()->setBackgroundColour(QColor(0, 0, 0, 0));
}

void TestGraphicsOutput::cleanup()
{
    delete mOutput;
    mOutput = nullptr;
}

GraphicsOutput *TestGraphicsOutput::showOutput(const QSize &size)
{
    mOutput = new GraphicsOutput();
    mOutput->resize(size);
    mOutput->show();
    if (!QTest::qWaitForWindowExposed(mOutput))
        return nullptr;
    mOutput->renderNow();
    return mOutput;
}

void TestGraphicsOutput::mainWindowOpensAndRendersTheOutput()
{
    QSettings settings;
    settings.beginGroup("GraphicsOutput");
    settings.setValue("BackgroundColour", QColor(40, 80, 120));
    settings.endGroup();

    MainWindow *window = new MainWindow();
    window->show();
    window->outputsOpen();
    auto *output = qobject_cast<GraphicsOutput *>(window->outputWindow());
    QVERIFY(output);
    QVERIFY(output->isVisible());
    QTRY_VERIFY(output->firstViewport()->compositeFramebuffer());
    // Ticks keep rendering: the empty picture is the background colour.
    app()->forceRedraw = true;
    QTRY_VERIFY(!app()->forceRedraw);
    const QImage image = compositeImage(output);
    QCOMPARE(image.size(), output->size());
    QCOMPARE(image.pixel(image.width() / 2, image.height() / 2), qRgba(40, 80, 120, 0));

    // A window manager's close of the output, then the program's shut-down.
    output->close();
    window->close();
    delete window;
}

QUENWICK_TEST_MAIN(TestGraphicsOutput)
#include "tst_graphicsoutput.moc"
