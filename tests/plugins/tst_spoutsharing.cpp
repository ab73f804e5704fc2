#include "app/app.h"
#include "app/opengl/openglworker.h"
#include "gl/glfixture.h"
#include "gl/tickgaps.h"
#include "pipefile.h"
#include "sharethreads.h"
#include "spoutform.h"
#include "spoutlistitem.h"
#include "spoutplugin.h"
#include "testenvironment.h"
#include "textureshare.h"
#include "texturespout.h"
#include "waituntil.h"

#include <QCheckBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProcess>

#include <atomic>
#include <future>
#include <thread>

#include <unistd.h>

// The Spout dock and its textures over the real sharing layer, with other
// programs as second processes (tests/plugins/sharepeer.cpp): one that cuts
// its segment short, one that holds the directory's lock, one that stops and
// starts again.
class TestSpoutSharing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void segmentCutShortIsRefusedNotFatal();
    void refreshAndPublishingDoNotWaitForTheLock();
    void redoneShapeFindsItsSenderAgain();
    void namedPipeInTheFolderIsRefused_data();
    void namedPipeInTheFolderIsRefused();
    void frameLargerThanTheBudgetIsRefused();
    void receivingNeverHoldsTheOutput();
    void largeFrameNeverHoldsTheOutput();

private:
    // Makes the sender of 4 x 4 frames, trying again while the list of
    // senders is busy: the dock's receivers look at it meanwhile.
    static bool create(share::ShareSender &sender, const char *name);
    // Starts the peer and waits for its first answer.
    static bool startPeer(QProcess &peer, const QStringList &arguments, const QByteArray &answer);
    // Gives the peer a command and waits for its answer.
    static bool tell(QProcess &peer, const QByteArray &command, const QByteArray &answer);
    QListWidget *list() const { return mPlugin->form()->findChild<QListWidget *>(QStringLiteral("mSpoutList")); }
    SpoutListItem *item(const QString &name) const;
    // The texture's picture as OpenGL holds it, top row first.
    QImage picture(Texture *texture);
    // Updates the texture at time; true when that brought a frame.
    static bool received(Texture *texture, qint64 time);
    // Lets every copy posted to the receiving thread end.
    static bool finishCopies();
    // Updates the texture at time once the frames copied before have been
    // taken (at time - 1): true when a copy started after that brought a frame.
    static bool receivedNow(Texture *texture, qint64 time);
    // Starts a peer sending as "Painter", takes its texture from the dock's
    // list for a shape and waits until it shows the peer's frame at time.
    bool useListedPeer(QProcess &peer, QSharedPointer<Texture> &texture, qint64 time);
    // The peer's frame: upper half red, lower half blue.
    static bool showsPeerFrame(const QImage &image);
    // Draws the texture over the whole framebuffer and reads the pixel at its centre.
    QRgb drawn(Texture *texture);

    GLFixture mGl;
    std::unique_ptr<SpoutPlugin> mPlugin;
};

namespace {

// One of the plug-in's threads, held up by a task that waits until it is
// let go, at the latest when this goes.
class HeldThread
{
public:
    explicit HeldThread(void (*post)(std::function<void()>))
    {
        std::shared_future<void> held = mGo.get_future().share();
        std::shared_ptr<std::atomic<bool>> holding = mHolding;
        post([held, holding]() {
            held.wait();
            *holding = false;
        });
    }
    ~HeldThread() { letGo(); }
    void letGo()
    {
        if (!mLetGo)
            mGo.set_value();
        mLetGo = true;
    }
    bool isHeld() const { return *mHolding; }

private:
    std::promise<void> mGo;
    std::shared_ptr<std::atomic<bool>> mHolding = std::make_shared<std::atomic<bool>>(true);
    bool mLetGo = false;
};

} // namespace

void TestSpoutSharing::initTestCase()
{
    qputenv("QUENWICK_SHARE_DIRECTORY", QByteArray("qnk-test-spout-") + QByteArray::number(::getpid()));
    QVERIFY(mGl.initialise(QSize(4, 4)));
    // As the program does at its first context.
    QVERIFY(OpenGLWorker::start(mGl.context()));
}

void TestSpoutSharing::init()
{
    mPlugin = std::make_unique<SpoutPlugin>();
    mPlugin->initialise(App::instance());
    // The dock refreshes its list every second while a context is current.
    QVERIFY(mGl.makeCurrent());
}

void TestSpoutSharing::cleanup()
{
    QWidget *dock = mPlugin->form()->parentWidget();
    mPlugin->deinitialise();
    delete dock;
    mPlugin.reset();
    // What the publishing thread still has to do comes first.
    std::atomic<bool> done{false};
    ShareThreads::publish([&done]() { done = true; });
    QVERIFY(waitUntil([&done]() { return done.load(); }));
    share::ShareDirectory::removeAll();
}

bool TestSpoutSharing::create(share::ShareSender &sender, const char *name)
{
    return waitUntil([&]() { return sender.create(name, 4, 4) || sender.problem() != share::ShareProblem::Busy; })
        && sender.isCreated();
}

QRgb TestSpoutSharing::drawn(Texture *texture)
{
    texture->bind();
    mGl.drawBoundTexture();
    texture->release();
    const QImage image = mGl.readPixels();
    return image.pixel(image.width() / 2, image.height() / 2);
}

bool TestSpoutSharing::startPeer(QProcess &peer, const QStringList &arguments, const QByteArray &answer)
{
    peer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/sharepeer"), arguments);
    return peer.waitForStarted()
        && waitUntil([&]() { return peer.canReadLine() && peer.readLine().trimmed() == answer; });
}

bool TestSpoutSharing::tell(QProcess &peer, const QByteArray &command, const QByteArray &answer)
{
    peer.write(command + '\n');
    return waitUntil([&]() { return peer.canReadLine() && peer.readLine().trimmed() == answer; });
}

SpoutListItem *TestSpoutSharing::item(const QString &name) const
{
    const QList<QListWidgetItem *> found = list()->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : dynamic_cast<SpoutListItem *>(found.first());
}

QImage TestSpoutSharing::picture(Texture *texture)
{
    const QSize size = texture->textureSize();
    if (size.isEmpty())
        return QImage();
    QImage image(size, QImage::Format_RGBA8888);
    texture->bind();
    mGl.functions()->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    texture->release();
    return image;
}

bool TestSpoutSharing::received(Texture *texture, qint64 time)
{
    texture->update(time, false);
    return texture->lastUpdate() == time;
}

bool TestSpoutSharing::finishCopies()
{
    std::atomic<bool> done{false};
    ShareThreads::receive([&done]() { done = true; });
    return waitUntil([&done]() { return done.load(); });
}

bool TestSpoutSharing::receivedNow(Texture *texture, qint64 time)
{
    if (!finishCopies())
        return true;
    texture->update(time - 1, false);
    return !finishCopies() || received(texture, time);
}

bool TestSpoutSharing::useListedPeer(QProcess &peer, QSharedPointer<Texture> &texture, qint64 time)
{
    const QString name = QStringLiteral("Painter");
    if (!startPeer(peer, {QStringLiteral("send"), name}, "sending") || !waitUntil([&]() { return item(name); }))
        return false;
    texture = item(name)->texture();
    texture->addUse(1);
    return waitUntil([&]() { return received(texture.data(), time); }) && showsPeerFrame(picture(texture.data()));
}

bool TestSpoutSharing::showsPeerFrame(const QImage &image)
{
    return image.size() == QSize(32, 16) && image.pixel(0, 0) == qRgb(255, 0, 0)
        && image.pixel(31, 7) == qRgb(255, 0, 0) && image.pixel(0, 8) == qRgb(0, 0, 255)
        && image.pixel(31, 15) == qRgb(0, 0, 255);
}

void TestSpoutSharing::segmentCutShortIsRefusedNotFatal()
{
    // Cut short before the dock lists it: listing it receives once.
    QProcess peer;
    QVERIFY(startPeer(peer, {QStringLiteral("send"), QStringLiteral("Cut")}, "sending"));
    QVERIFY(tell(peer, "shrink", "shrunk"));
    QVERIFY(waitUntil([&]() { return item(QStringLiteral("Cut")); }));
    QSharedPointer<Texture> texture = item(QStringLiteral("Cut"))->texture();
    texture->addUse(1);
    QVERIFY(!receivedNow(texture.data(), 1000));
    share::ShareReceiver receiver;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
    QVERIFY(receiver.open("Cut", width, height));
    QVERIFY(!receiver.receivePixels(pixels, width, height));

    // Made again, it is received; cut short while received, it is refused.
    QVERIFY(tell(peer, "again", "again"));
    QVERIFY(waitUntil([&]() { return received(texture.data(), 2000); }));
    QVERIFY(showsPeerFrame(picture(texture.data())));
    QVERIFY(waitUntil([&]() { return receiver.receivePixels(pixels, width, height); }));
    QVERIFY(tell(peer, "shrink", "shrunk"));
    QVERIFY(!receivedNow(texture.data(), 3000));
    QVERIFY(!receiver.receivePixels(pixels, width, height));
    QCOMPARE(texture->textureSize(), QSize(32, 16));
    // The dock goes on listing it while the peer lives.
    mPlugin->form()->updateReceiverList();
    QVERIFY(item(QStringLiteral("Cut")));
    texture->addUse(-1);
    peer.closeWriteChannel();
    QVERIFY(peer.waitForFinished());
}

void TestSpoutSharing::refreshAndPublishingDoNotWaitForTheLock()
{
    QProcess peer;
    QVERIFY(startPeer(peer, {QStringLiteral("lock"), QStringLiteral("Holder")}, "locked"));

    // The list is read without the lock.
    mPlugin->form()->updateReceiverList();
    QVERIFY(item(QStringLiteral("Holder")));

    // With the publishing thread held up as well, switching the output on
    // and off again and again ends every frame: nothing of publishing is
    // waited for on this thread.
    auto *box = mPlugin->form()->findChild<QCheckBox *>(QStringLiteral("mSpoutOutput"));
    auto *problem = mPlugin->form()->findChild<QLabel *>(QStringLiteral("mSpoutProblem"));
    QVERIFY(box && problem);
    QVERIFY(!problem->isVisibleTo(mPlugin->form()));
    QOpenGLFramebufferObject output(8, 4);
    HeldThread publishing(ShareThreads::publish);
    for (int round = 0; round < 5; ++round) {
        box->setChecked(true);
        mPlugin->render(0, &output, nullptr);
        box->setChecked(false);
        mPlugin->render(0, &output, nullptr);
    }
    box->setChecked(true);
    mPlugin->render(0, &output, nullptr);
    QVERIFY(publishing.isHeld());
    publishing.letGo();

    // Publishing fails for now, on the publishing thread, and the dock says
    // why while the lock is still held.
    QVERIFY(waitUntil([&]() {
        mPlugin->render(0, &output, nullptr);
        return problem->isVisibleTo(mPlugin->form());
    }));
    QVERIFY2(problem->text().contains(QStringLiteral("holds the list of senders")), qPrintable(problem->text()));
    QCOMPARE(peer.state(), QProcess::Running);
    share::SenderInfo info;
    QVERIFY(!share::ShareDirectory::findSender("Quenwick", info));

    // Once the lock is free, a later frame publishes and the notice goes.
    peer.closeWriteChannel();
    QVERIFY(peer.waitForFinished());
    QVERIFY(waitUntil([&]() {
        mPlugin->render(0, &output, nullptr);
        return share::ShareDirectory::findSender("Quenwick", info) && !problem->isVisibleTo(mPlugin->form());
    }));
    box->setChecked(false);
    mPlugin->render(0, &output, nullptr);
    QVERIFY(waitUntil([&]() { return !share::ShareDirectory::findSender("Quenwick", info); }));
}

void TestSpoutSharing::redoneShapeFindsItsSenderAgain()
{
    // A shape drawn with the sender's texture shows it.
    QProcess peer;
    QSharedPointer<Texture> shape;
    QVERIFY(useListedPeer(peer, shape, 1000));

    // Undone, its sender killed and dropped from the list.
    shape->addUse(-1);
    peer.kill();
    QVERIFY(peer.waitForFinished());
    QVERIFY(waitUntil([&]() { return !item(QStringLiteral("Painter")); }));

    // The sender back under its name and picked again for a new shape.
    QProcess again;
    QSharedPointer<Texture> picked;
    QVERIFY(useListedPeer(again, picked, 2000));

    // Redone, the shape finds its sender again.
    shape->addUse(1);
    QVERIFY(waitUntil([&]() { return received(shape.data(), 3000); }));
    QVERIFY(showsPeerFrame(picture(shape.data())));
    shape->addUse(-1);
    picked->addUse(-1);
    again.closeWriteChannel();
    QVERIFY(again.waitForFinished());
}

void TestSpoutSharing::namedPipeInTheFolderIsRefused_data()
{
    QTest::addColumn<bool>("atTheDirectory");
    QTest::newRow("the list of senders") << true;
    QTest::newRow("a sender's frames") << false;
}

void TestSpoutSharing::namedPipeInTheFolderIsRefused()
{
    QFETCH(bool, atTheDirectory);
    share::ShareSender sender;
    QVERIFY(create(sender, "Piped"));
    share::SenderInfo info;
    QVERIFY(share::ShareDirectory::findSender("Piped", info));
    const std::string path =
        atTheDirectory ? share::ShareDirectory::path() : share::ShareDirectory::segmentPath(info.generation);
    const QString pipe = QString::fromStdString(path);
    QFile::remove(pipe);
    QVERIFY(makePipe(pipe));

    // The list refresh, and a texture of the sender, go on; the dock says why
    // nothing comes.
    mPlugin->form()->updateReceiverList();
    const QString why = atTheDirectory ? pipe : QStringLiteral("\"Piped\"");
    QSharedPointer<Texture> texture =
        item(QStringLiteral("Piped")) ? item(QStringLiteral("Piped"))->texture() : nullptr;
    QCOMPARE(bool(texture), !atTheDirectory);
    if (texture)
        texture->addUse(1);
    QVERIFY2(waitUntil([&]() {
                 if (texture)
                     texture->update(1000, false);
                 return mPlugin->form()->listProblem().contains(why)
                     && mPlugin->form()->listProblem().contains(QStringLiteral("not in a regular file"))
                     != atTheDirectory;
             }),
             qPrintable(mPlugin->form()->listProblem()));
    QVERIFY(mPlugin->form()->listProblem().contains(atTheDirectory ? QStringLiteral("is not a regular file")
                                                                   : QStringLiteral("not in a regular file")));
    if (atTheDirectory) {
        // Publishing the output is refused the same way, on its own thread.
        auto *box = mPlugin->form()->findChild<QCheckBox *>(QStringLiteral("mSpoutOutput"));
        QVERIFY(box);
        box->setChecked(true);
        QOpenGLFramebufferObject output(8, 4);
        QVERIFY2(waitUntil([&]() {
                     mPlugin->render(0, &output, nullptr);
                     return mPlugin->form()->outputProblem().contains(pipe);
                 }),
                 qPrintable(mPlugin->form()->outputProblem()));
        box->setChecked(false);
        mPlugin->render(0, &output, nullptr);
    }
    if (texture)
        texture->addUse(-1);
    // Nothing waited to open the pipe; one that did is let go.
    QVERIFY2(!releasePipeReaders(pipe), "the pipe was opened for reading");
    QFile::remove(pipe);
}

void TestSpoutSharing::frameLargerThanTheBudgetIsRefused()
{
    // A sender of this user whose header claims the largest frame a side
    // may have, over a segment of a few bytes.
    share::ShareSender sender;
    QVERIFY(create(sender, "Huge"));
    QVERIFY(sender.sendPixels(std::vector<std::uint8_t>(4 * 4 * 4, 255).data(), 16));
    share::SenderInfo info;
    QVERIFY(share::ShareDirectory::findSender("Huge", info));
    {
        share::ShareFile segment;
        QVERIFY(segment.open(share::ShareDirectory::segmentPath(info.generation), share::ShareFile::Mode::Write));
        QVERIFY(segment.map());
        auto *header = static_cast<share::SegmentHeader *>(segment.address());
        header->width = header->height = share::kMaxSide;
        header->stride = share::kMaxSide * 4;
    }
    mPlugin->form()->updateReceiverList();
    QVERIFY(item(QStringLiteral("Huge")));
    QSharedPointer<Texture> texture = item(QStringLiteral("Huge"))->texture();
    texture->addUse(1);
    const QString refusal = QStringLiteral(
        "Not receiving \"Huge\": its pictures of 16384 x 16384 would take 3.00 GiB of memory, more than the 1.00 GiB "
        "one picture may take.");
    QVERIFY2(waitUntil([&]() {
                 texture->update(1000, false);
                 return mPlugin->form()->listProblem() == refusal;
             }),
             qPrintable(mPlugin->form()->listProblem()));
    QVERIFY(texture->lastUpdate() != 1000);
    QCOMPARE(texture->textureSize(), QSize(4, 4));

    // A sound frame again, and the notice goes.
    QVERIFY(create(sender, "Huge"));
    QVERIFY(sender.sendPixels(std::vector<std::uint8_t>(4 * 4 * 4, 255).data(), 16));
    QVERIFY(waitUntil([&]() { return received(texture.data(), 2000) && mPlugin->form()->listProblem().isEmpty(); }));
    texture->addUse(-1);
}

void TestSpoutSharing::receivingNeverHoldsTheOutput()
{
    // The receiving thread held up: updates end at once, bring nothing, and
    // events go on being handled.
    HeldThread receiving(ShareThreads::receive);
    QProcess peer;
    QVERIFY(startPeer(peer, {QStringLiteral("send"), QStringLiteral("Painter")}, "sending"));
    QVERIFY(waitUntil([&]() { return item(QStringLiteral("Painter")); }));
    QSharedPointer<Texture> texture = item(QStringLiteral("Painter"))->texture();
    texture->addUse(1);
    QTimer tick;
    QSignalSpy ticks(&tick, &QTimer::timeout);
    tick.start(1);
    for (int round = 0; round < 5; ++round) {
        QVERIFY(!received(texture.data(), 1000 + round));
        QVERIFY(ticks.wait());
    }
    QVERIFY(receiving.isHeld());

    // Let go, the frame copied meanwhile arrives.
    receiving.letGo();
    QVERIFY(waitUntil([&]() { return received(texture.data(), 2000); }));
    QVERIFY(showsPeerFrame(picture(texture.data())));
    texture->addUse(-1);
    peer.closeWriteChannel();
    QVERIFY(peer.waitForFinished());
}

void TestSpoutSharing::largeFrameNeverHoldsTheOutput()
{
    // The output has shown small pictures of the sender already, as many
    // times as the baseline draws before it counts: its first draws of such
    // a texture made the driver's code for it.
    const QString name = QStringLiteral("Large");
    const QRgb lowerHalf = qRgb(0, 0, 255);
    QSharedPointer<Texture> texture;
    {
        QProcess small;
        QVERIFY(
            startPeer(small, {QStringLiteral("send"), name, QStringLiteral("60"), QStringLiteral("34")}, "sending"));
        mPlugin->form()->updateReceiverList();
        QVERIFY(item(name));
        texture = item(name)->texture();
        texture->addUse(1);
        QVERIFY(waitUntil([&]() {
            texture->update(QDateTime::currentMSecsSinceEpoch(), false);
            return drawn(texture.data()) == lowerHalf;
        }));
        for (int i = 1; i < TickGaps::WarmUpDraws; ++i)
            QCOMPARE(drawn(texture.data()), lowerHalf);
        small.closeWriteChannel();
        QVERIFY(small.waitForFinished());
    }

    // Another program sends 8K pictures under that name while the output
    // ticks at the program's pace, receiving and drawing the texture each
    // time, until it has shown them for a while: from the first 8K picture
    // shown, its gaps between ticks stay those of a baseline drawing beside
    // it at the same time, which no upload of the OpenGL thread holds up.
    const int tick = App::instance()->mainTimerDelay();
    TickGaps gaps(tick);
    int ticksShowingThem = 0;
    bool measuring = false;
    QTimer ticks;
    ticks.setInterval(tick);
    connect(&ticks, &QTimer::timeout, this, [&]() {
        texture->update(QDateTime::currentMSecsSinceEpoch(), false);
        texture->bind();
        mGl.drawBoundTexture();
        texture->release();
        mGl.readPixels();
        if (texture->textureSize() == QSize(7680, 4320) && ticksShowingThem++ == 0)
            measuring = gaps.start();
        if (ticksShowingThem > 0)
            gaps.tick();
    });
    ticks.start();
    QProcess peer;
    QVERIFY(startPeer(peer, {QStringLiteral("send"), name, QStringLiteral("7680"), QStringLiteral("4320")}, "sending"));
    // Until the baseline, slow to start on a loaded machine, has drawn enough beside it to judge by.
    const bool shown = waitUntil([&]() { return ticksShowingThem >= 30 && gaps.baselineJudges(); }, 120000);
    ticks.stop();
    gaps.stop();
    peer.closeWriteChannel();
    QVERIFY(peer.waitForFinished());
    QVERIFY(shown);
    QVERIFY(measuring);
    QCOMPARE(texture->textureSize(), QSize(7680, 4320));
    QCOMPARE(drawn(texture.data()), lowerHalf);
    qInfo().noquote() << QStringLiteral("While 8K pictures came, %1").arg(gaps.report());
    QVERIFY2(gaps.withinBaseline(2), qPrintable(gaps.report()));
    texture->addUse(-1);
}

QUENWICK_TEST_MAIN(TestSpoutSharing)
#include "tst_spoutsharing.moc"
