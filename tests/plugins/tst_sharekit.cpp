#include "app/app.h"
#include "app/opengl/openglworker.h"
#include "gl/glfixture.h"
#include "sharekit.h"
#include "sharethreads.h"
#include "testenvironment.h"
#include "textureshare.h"
#include "waituntil.h"

#include <QSet>

#include <thread>
#include <unistd.h>

namespace {

// While set, the copies the kit asks for wait until the test runs them.
bool holdCopies = false;
std::vector<std::function<void()>> heldCopies;

} // namespace

// The plug-in's threads, here never behind: each task runs on a thread of
// its own and posting returns once it has run. A copy that the kit asks for
// is then done before the kit goes on, as it may be when the thread that
// asked waits for a processor on a loaded machine.
void ShareThreads::publish(std::function<void()> task)
{
    std::thread(std::move(task)).join();
}

void ShareThreads::receive(std::function<void()> task)
{
    if (holdCopies)
        heldCopies.push_back(std::move(task));
    else
        std::thread(std::move(task)).join();
}

// The receiving side of the plug-in's kit over the real sharing layer.
class TestShareKit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void sizeChangesAreReportedWithTheirFrames_data();
    void sizeChangesAreReportedWithTheirFrames();
    void receiverLetGoDuringACopyDeletesItsTextures_data();
    void receiverLetGoDuringACopyDeletesItsTextures();

private:
    // Makes the sender anew for frames of that size, each pixel of that
    // colour, and sends one.
    static bool send(share::ShareSender &sender, const QSize &size, QRgb colour);

    GLFixture mGl;
};

void TestShareKit::initTestCase()
{
    qputenv("QUENWICK_SHARE_DIRECTORY", QByteArray("qnk-test-sharekit-") + QByteArray::number(::getpid()));
    QVERIFY(mGl.initialise(QSize(4, 4)));
}

void TestShareKit::cleanup()
{
    holdCopies = false;
    heldCopies.clear();
    OpenGLWorker::stop();
    share::ShareDirectory::removeAll();
}

bool TestShareKit::send(share::ShareSender &sender, const QSize &size, QRgb colour)
{
    const auto width = std::uint32_t(size.width());
    const auto height = std::uint32_t(size.height());
    if (!waitUntil([&]() {
            return sender.create("Resizing", width, height) || sender.problem() != share::ShareProblem::Busy;
        }))
        return false;
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = std::uint8_t(qRed(colour));
        rgba[i + 1] = std::uint8_t(qGreen(colour));
        rgba[i + 2] = std::uint8_t(qBlue(colour));
        rgba[i + 3] = std::uint8_t(qAlpha(colour));
    }
    return sender.sendPixels(rgba.data(), std::size_t(width) * 4);
}

void TestShareKit::sizeChangesAreReportedWithTheirFrames_data()
{
    QTest::addColumn<bool>("openGLThread");
    QTest::newRow("uploaded on the OpenGL thread") << true;
    QTest::newRow("uploaded while drawing") << false;
}

void TestShareKit::sizeChangesAreReportedWithTheirFrames()
{
    QFETCH(bool, openGLThread);
    if (openGLThread)
        QVERIFY(OpenGLWorker::start(mGl.context()));
    QVERIFY(mGl.makeCurrent());
    // Each frame's colour tells its size.
    const QVector<QSize> sizes = {QSize(64, 32), QSize(16, 128), QSize(96, 8)};
    const auto colourOf = [](const QSize &size) { return qRgb(size.width(), size.height(), 255); };
    share::ShareSender sender;
    QVERIFY(send(sender, sizes.first(), colourOf(sizes.first())));
    ShareKit kit;
    int width = 0;
    int height = 0;
    QVERIFY(kit.openReceiver("Resizing", width, height));
    for (int round = 0; round < sizes.size() * 2; ++round) {
        const QSize size = sizes.at(round % sizes.size());
        const QSize next = sizes.at((round + 1) % sizes.size());
        // The frame is copied at the first call; the sender changes size
        // before the second, which shows the frame and copies the next.
        QVERIFY(send(sender, size, colourOf(size)));
        kit.receiveTexture(width, height);
        QVERIFY(send(sender, next, colourOf(next)));
        QVERIFY(kit.receiveTexture(width, height));
        const QString where = QStringLiteral("round %1").arg(round);
        QVERIFY2(QSize(width, height) == size, qPrintable(where));
        GLint storedWidth = 0;
        GLint storedHeight = 0;
        kit.bindSharedTexture();
        mGl.functions()->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &storedWidth);
        mGl.functions()->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &storedHeight);
        mGl.drawBoundTexture();
        const QImage drawn = mGl.readPixels();
        kit.unbindSharedTexture();
        QVERIFY2(QSize(storedWidth, storedHeight) == size, qPrintable(where));
        QVERIFY2(drawn.pixel(2, 2) == colourOf(size), qPrintable(pixelReport(drawn, 2, 2, colourOf(size))));
    }
    kit.releaseReceiver();
}

void TestShareKit::receiverLetGoDuringACopyDeletesItsTextures_data()
{
    QTest::addColumn<bool>("openGLThread");
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("released, uploaded on the OpenGL thread") << true << false;
    QTest::newRow("released, uploaded while drawing") << false << false;
    QTest::newRow("destroyed, uploaded on the OpenGL thread") << true << true;
    QTest::newRow("destroyed, uploaded while drawing") << false << true;
}

// The kit's two textures, the one shown and the one the next frame goes up
// into, are gone once the receiver is let go during a copy, or the kit
// destroyed with its context current: the copy ends after that.
void TestShareKit::receiverLetGoDuringACopyDeletesItsTextures()
{
    QFETCH(bool, openGLThread);
    QFETCH(bool, destroyed);
    if (openGLThread)
        QVERIFY(OpenGLWorker::start(mGl.context()));
    QVERIFY(mGl.makeCurrent());
    const QSize size(32, 16);
    share::ShareSender sender;
    QVERIFY(send(sender, size, qRgb(0, 0, 255)));
    auto kit = std::make_unique<ShareKit>();
    int width = 0;
    int height = 0;
    QVERIFY(kit->openReceiver("Resizing", width, height));
    kit->receiveTexture(width, height);
    // The textures the frames are shown in, one after the other.
    QSet<GLuint> names;
    for (int frame = 0; frame < 3; ++frame) {
        QVERIFY(send(sender, size, qRgb(frame, 0, 255)));
        // The last call's copy waits until the receiver is let go.
        holdCopies = frame == 2;
        QVERIFY(kit->receiveTexture(width, height));
        GLint shown = 0;
        kit->bindSharedTexture();
        mGl.functions()->glGetIntegerv(GL_TEXTURE_BINDING_2D, &shown);
        kit->unbindSharedTexture();
        names << GLuint(shown);
    }
    QCOMPARE(names.size(), 2);
    QCOMPARE(int(heldCopies.size()), 1);
    if (destroyed)
        kit.reset();
    else
        kit->releaseReceiver();
    std::thread(std::move(heldCopies.front())).join();
    QVERIFY(mGl.makeCurrent());
    for (const GLuint name : names)
        QVERIFY2(!mGl.functions()->glIsTexture(name), qPrintable(QStringLiteral("texture %1 is left").arg(name)));
}

QUENWICK_TEST_MAIN(TestShareKit)
#include "tst_sharekit.moc"
