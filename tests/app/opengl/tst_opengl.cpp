/*
 * Tests how App sets up OpenGL through TestGLWindow under Xvfb. The first window creates the
 * context, emits contextInitialised once, records the driver's limits and capabilities, and logs a
 * fixed block of driver lines. Later windows share that context without logging again, and the
 * sharing survives deleting the first window. The slots depend on running in declaration order,
 * because mFirst and mSecond carry windows from one slot to the next. A message handler installed
 * for the whole run copies debug and warning messages into globals before passing them on. The
 * version check runs a helper process and reads its log file, and checkOpenGLErrors is checked on
 * a bare offscreen context.
 */
#include "app/app.h"
#include "app/opengl/openglcapabilities.h"
#include "gl/testglwindow.h"
#include "testenvironment.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_2_1>

#include <GL/glu.h>

namespace {

// Grows for the whole run; tests clear it before the part they check.
QStringList debugLines;
QStringList warningLines;
QtMessageHandler previousHandler = nullptr;

// Copies debug and warning text, then hands every message to the handler that was in place before,
// so normal logging goes on.
void captureDebugLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg)
        debugLines << message;
    if (type == QtWarningMsg)
        warningLines << message;
    previousHandler(type, context, message);
}

App *app()
{
    return App::instance();
}

// glGetString returns a C string, read here as Latin-1 to build the expected log text.
QString glText(QOpenGLFunctions_2_1 *functions, GLenum name)
{
    return QString::fromLatin1(reinterpret_cast<const char *>(functions->glGetString(name)));
}

// The true/false words the expected log lines use.
QString onOff(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// The shared OpenGL contexts of the program's windows, the capability check
// and the driver's limits, under Xvfb.
class TestOpenGL : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void firstWindowCreatesChecksAndLogs();
    void laterWindowSharesWithNoContextCurrent();
    void sharingOutlivesTheFirstWindow();
    void versionCheck_data();
    void versionCheck();
    void pendingErrorsAreLoggedWithTheirPlace_data();
    void pendingErrorsAreLoggedWithTheirPlace();

private:
    // Created by one slot and used by later ones; deleted in cleanupTestCase.
    TestGLWindow *mFirst = nullptr;
    TestGLWindow *mSecond = nullptr;
    // Texture name made in the first window's context and drawn by the second, which only works if
    // the contexts share.
    GLuint mTexture = 0;
    // What the second window read back from itself on its last render.
    QByteArray mPixels;
    QSize mPixelSize;
};

// The default format is changed before any window exists, so every context made afterwards is a
// debug context.
void TestOpenGL::initTestCase()
{
    // Debug contexts everywhere, so the OpenGL debug log is seen too.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setOption(QSurfaceFormat::DebugContext);
    QSurfaceFormat::setDefaultFormat(format);
    previousHandler = qInstallMessageHandler(captureDebugLine);
}

// Deleting a null pointer does nothing, so this holds whichever slots ran. The old handler is
// restored last.
void TestOpenGL::cleanupTestCase()
{
    delete mFirst;
    delete mSecond;
    qInstallMessageHandler(previousHandler);
}

void TestOpenGL::firstWindowCreatesChecksAndLogs()
{
    // The first context cannot know the driver's sample limit yet: it has none.
    app()->setSamples(4);
    // The spy is set up before the window is shown, so the one initialisation is caught.
    QSignalSpy initialised(app(), &App::contextInitialised);
    mFirst = new TestGLWindow();
    mFirst->show();
    // Waits until the window has drawn at least once, which means its context exists.
    QTRY_VERIFY(mFirst->renders() > 0);
    QCOMPARE(initialised.count(), 1);
    QVERIFY(app()->openGLInitialised());

    QOpenGLContext *context = mFirst->context();
    // The context is parented to its window, so it is deleted with it.
    QCOMPARE(context->parent(), mFirst);
    QVERIFY(context->makeCurrent(mFirst));
    QOpenGLFunctions_2_1 *functions = context->versionFunctions<QOpenGLFunctions_2_1>();
    QVERIFY(functions && functions->initializeOpenGLFunctions());
    GLint textureSize = 0, samples = 0;
    functions->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSize);
    functions->glGetIntegerv(GL_MAX_SAMPLES, &samples);
    QVERIFY(textureSize > 512 && samples > 0);
    // App must report the same limits the driver gives directly.
    QCOMPARE(app()->maximumTextureSize(), int(textureSize));
    QCOMPARE(app()->maximumSamples(), int(samples));
    // llvmpipe offers framebuffer blits and anisotropic filtering up to 16.
    const OpenGLCapabilities &capabilities = OpenGLCapabilities::current();
    QVERIFY(capabilities.frameBufferObjects && capabilities.frameBufferBlit);
    QCOMPARE(capabilities.maximumAnisotropy, 16.0f);

    const QSurfaceFormat format = context->format();
    // No multisampling, despite the 4 samples requested above.
    QVERIFY(format.samples() <= 0);
    QCOMPARE(format.profile(), QSurfaceFormat::CompatibilityProfile);
    QVERIFY(format.depthBufferSize() >= 24);
    // These lines must appear as one unbroken run, in exactly this order.
    const QStringList expected = {
        "OpenGL Vendor: " + glText(functions, GL_VENDOR),
        "OpenGL Renderer: " + glText(functions, GL_RENDERER),
        "OpenGL Version: " + glText(functions, GL_VERSION),
        QStringLiteral("OpenGL Major Version: %1").arg(format.majorVersion()),
        QStringLiteral("OpenGL Minor Version: %1").arg(format.minorVersion()),
        QStringLiteral("Buffer Sizes: R %1 G %2 B %3 A %4")
            .arg(format.redBufferSize())
            .arg(format.greenBufferSize())
            .arg(format.blueBufferSize())
            .arg(format.alphaBufferSize()),
        "OpenGL Profile: Compatibility",
        "OpenGL Rendering Backend: OpenGL",
        "OpenGL Stereo Buffers: " + onOff(format.stereo()),
        "OpenGL Debug Context: true",
        "OpenGL Deprecated Functions: " + onOff(format.testOption(QSurfaceFormat::DeprecatedFunctions)),
        QStringLiteral("OpenGL Depth Buffer Size: %1").arg(format.depthBufferSize()),
        QStringLiteral("OpenGL Samples: %1").arg(format.samples()),
        QStringLiteral("OpenGL Swap Interval: %1").arg(format.swapInterval()),
        "OpenGL Logging Started",
        QStringLiteral(
            "OpenGL Information: \"GL_VERSION: %1\" \"GL_VENDOR: %2\" \"GL_RENDERER: %3\" \"GLU_VERSION: %4\"")
            .arg(glText(functions, GL_VERSION), glText(functions, GL_VENDOR), glText(functions, GL_RENDERER),
                 QString::fromLatin1(reinterpret_cast<const char *>(gluGetString(GLU_VERSION)))),
    };
    // Other debug lines may come before the block, so the block is located by its first line.
    const int first = debugLines.indexOf(expected.first());
    QVERIFY2(first >= 0, qPrintable(debugLines.join('\n')));
    QCOMPARE(debugLines.mid(first, expected.size()), expected);
    // Leaves no context current for the next slot, which depends on that.
    context->doneCurrent();
}

void TestOpenGL::laterWindowSharesWithNoContextCurrent()
{
    QVERIFY(mFirst && mFirst->context());
    // A 2 x 2 texture made in the first window's context.
    const GLubyte texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    QVERIFY(mFirst->context()->makeCurrent(mFirst));
    QOpenGLFunctions_2_1 *functions = mFirst->context()->versionFunctions<QOpenGLFunctions_2_1>();
    functions->glGenTextures(1, &mTexture);
    functions->glBindTexture(GL_TEXTURE_2D, mTexture);
    functions->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    functions->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    functions->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    functions->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    functions->glBindTexture(GL_TEXTURE_2D, 0);
    // Makes sure the upload has finished before another context uses the texture.
    functions->glFinish();
    mFirst->context()->doneCurrent();
    // The second window is created with no context current, which is the case under test.
    QCOMPARE(QOpenGLContext::currentContext(), nullptr);

    // The second window draws that texture over itself and reads its pixels back.
    mSecond = new TestGLWindow([this](QOpenGLFunctions_2_1 *f, const QSize &size) {
        f->glMatrixMode(GL_PROJECTION);
        f->glLoadIdentity();
        f->glOrtho(0, 1, 0, 1, -1, 1);
        f->glMatrixMode(GL_MODELVIEW);
        f->glLoadIdentity();
        f->glEnable(GL_TEXTURE_2D);
        f->glBindTexture(GL_TEXTURE_2D, mTexture);
        f->glColor4f(1, 1, 1, 1);
        f->glBegin(GL_QUADS);
        f->glTexCoord2f(0, 0);
        f->glVertex2f(0, 0);
        f->glTexCoord2f(1, 0);
        f->glVertex2f(1, 0);
        f->glTexCoord2f(1, 1);
        f->glVertex2f(1, 1);
        f->glTexCoord2f(0, 1);
        f->glVertex2f(0, 1);
        f->glEnd();
        f->glDisable(GL_TEXTURE_2D);
        mPixelSize = size;
        // Four bytes per pixel. Pack alignment 1 keeps each row exactly width * 4 bytes, which the
        // offsets below assume.
        mPixels.resize(size.width() * size.height() * 4);
        f->glPixelStorei(GL_PACK_ALIGNMENT, 1);
        f->glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, mPixels.data());
    });
    TestGLWindow &second = *mSecond;
    QSignalSpy initialised(app(), &App::contextInitialised);
    // Cleared so that only lines logged while the second window starts are checked.
    debugLines.clear();
    second.show();
    QTRY_VERIFY(second.renders() > 0);

    QVERIFY(QOpenGLContext::areSharing(mFirst->context(), second.context()));
    QCOMPARE(second.context()->format().profile(), QSurfaceFormat::CompatibilityProfile);
    // Nothing is logged or announced again.
    QCOMPARE(initialised.count(), 0);
    for (const QString &line : qAsConst(debugLines))
        QVERIFY2(!line.startsWith("OpenGL ") && !line.startsWith("Buffer Sizes:"), qPrintable(line));

    // Each quarter of the window shows its texel (rows from the bottom up).
    const int width = mPixelSize.width(), height = mPixelSize.height();
    // Samples the centre of each quarter. For a 100 x 100 window, texel 3 gives x = 1 * 100 / 2 +
    // 25 = 75 and y = 75, so it reads bytes (75 * 100 + 75) * 4 onward. Rows from glReadPixels
    // start at the bottom, as the texture's do.
    for (int texel = 0; texel < 4; ++texel) {
        const int x = (texel % 2) * width / 2 + width / 4;
        const int y = (texel / 2) * height / 2 + height / 4;
        const QByteArray pixel = mPixels.mid((y * width + x) * 4, 4);
        QCOMPARE(pixel, QByteArray(reinterpret_cast<const char *>(texels) + texel * 4, 4));
    }
}

// With the first window gone, a new window must still share with the second, and nothing must be
// logged again.
void TestOpenGL::sharingOutlivesTheFirstWindow()
{
    QVERIFY(mFirst && mSecond);
    delete mFirst;
    mFirst = nullptr;
    debugLines.clear();
    TestGLWindow third;
    third.show();
    QTRY_VERIFY(third.renders() > 0);
    QVERIFY(QOpenGLContext::areSharing(mSecond->context(), third.context()));
    for (const QString &line : qAsConst(debugLines))
        QVERIFY2(!line.startsWith("OpenGL "), qPrintable(line));
}

// An empty version leaves the override unset, so the driver reports its own version.
void TestOpenGL::versionCheck_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("passes");
    QTest::newRow("2.0 fails") << "2.0" << false;
    QTest::newRow("driver's own passes") << QString() << true;
}

void TestOpenGL::versionCheck()
{
    QFETCH(QString, version);
    QFETCH(bool, passes);
    QTemporaryDir root;
    // The helper's data folder is under root, which is where its log is read from below.
    // QT_QPA_PLATFORM is removed so the helper does not inherit the test's platform setting.
    QProcessEnvironment environment = TestEnvironment::childEnvironment(root.path());
    environment.remove("QT_QPA_PLATFORM");
    // Mesa reports the given version instead of the real one.
    if (!version.isEmpty())
        environment.insert("MESA_GL_VERSION_OVERRIDE", version);
    QProcess helper;
    helper.setProcessEnvironment(environment);
    helper.start(OPENGL_CHECK_HELPER, QStringList());
    QVERIFY(helper.waitForFinished(30000));

    QFile logFile(root.path() + "/data/Vaskmere/Quenwick/Quenwick.log");
    QVERIFY(logFile.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromLocal8Bit(logFile.readAll()).split('\n', Qt::SkipEmptyParts);
    int box = -1, fatal = -1;
    // Records the last line of each kind.
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).startsWith("[INFO] Closing box"))
            box = i;
        if (lines.at(i).startsWith("[FATAL] "))
            fatal = i;
    }
    if (passes) {
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);
        QCOMPARE(box, -1);
        QCOMPARE(fatal, -1);
        return;
    }
    // Either a crash or a non-zero exit code counts as failing.
    QVERIFY(helper.exitStatus() == QProcess::CrashExit || helper.exitCode() != 0);
    const QString message = "OpenGL version 2.1 required - only found " + version;
    // The message box must be closed and logged before the fatal line, and its text must name the
    // version that was found.
    QVERIFY2(box >= 0 && fatal > box, qPrintable(lines.join('\n')));
    QVERIFY2(lines.at(box).startsWith("[INFO] Closing box \"OpenGL Version Error\" \"" + message),
             qPrintable(lines.at(box)));
    QVERIFY2(lines.at(fatal).startsWith("[FATAL] " + message), qPrintable(lines.at(fatal)));
    // The fatal line must be the last thing in the log.
    QCOMPARE(lines.mid(fatal + 1), QStringList());
}

// "errors" is how many times an invalid enum is passed to glEnable, and "logged" is the warnings
// expected from checkOpenGLErrors.
void TestOpenGL::pendingErrorsAreLoggedWithTheirPlace_data()
{
    QTest::addColumn<bool>("debugContext");
    QTest::addColumn<int>("errors");
    QTest::addColumn<QStringList>("logged");
    const QString invalidEnum = QStringLiteral("OpenGL error 0x0500 at frame.cpp:12");
    QTest::newRow("nothing pending") << false << 0 << QStringList();
    QTest::newRow("one error") << false << 1 << QStringList{invalidEnum};
    // OpenGL keeps one error of a kind until it is read.
    QTest::newRow("the same error twice") << false << 2 << QStringList{invalidEnum};
    // Its logger tells a debug context's errors as they happen.
    QTest::newRow("debug context") << true << 1 << QStringList();
}

void TestOpenGL::pendingErrorsAreLoggedWithTheirPlace()
{
    QFETCH(bool, debugContext);
    QFETCH(int, errors);
    QFETCH(QStringList, logged);
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setOption(QSurfaceFormat::DebugContext, debugContext);
    // A bare offscreen context, not one of App's windows, so no earlier drawing leaves errors
    // behind.
    QOffscreenSurface surface;
    surface.setFormat(format);
    surface.create();
    QOpenGLContext context;
    context.setFormat(format);
    QVERIFY(context.create());
    QVERIFY(context.makeCurrent(&surface));
    QCOMPARE(context.format().testOption(QSurfaceFormat::DebugContext), debugContext);
    QOpenGLFunctions *functions = context.functions();
    // Drains any errors already pending, so only the ones raised below are counted.
    while (functions->glGetError() != GL_NO_ERROR) {
    }
    for (int error = 0; error < errors; ++error)
        functions->glEnable(GL_INVALID_ENUM);

    warningLines.clear();
    // The file and line passed in must appear in the logged warning.
    app()->checkOpenGLErrors(QStringLiteral("frame.cpp"), 12);
    QCOMPARE(warningLines, logged);
    if (!debugContext)
        QCOMPARE(functions->glGetError(), GLenum(GL_NO_ERROR));
    context.doneCurrent();
}

QUENWICK_TEST_MAIN(TestOpenGL)
#include "tst_opengl.moc"
