#include "app/app.h"
#include "glfixture.h"
#include "testenvironment.h"
#include "textureshare.h"

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <QProcess>

#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace bip = boost::interprocess;
using share::ShareDirectory;
using share::ShareReceiver;
using share::ShareSender;

// The sharing layer within one process (the senders of a second process are
// made by fork): the directory, the frames, and damaged shared memory.
class TestTextureShare : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void validAndInvalidNames_data();
    void validAndInvalidNames();
    void nameOfALiveSenderIsRefused();
    void framesArriveTopRowFirst_data();
    void framesArriveTopRowFirst();
    void receiverFollowsASenderMadeAgain();
    void nothingIsReceivedBeforeTheFirstFrameOrAfterTheSender();
    void sendersOfDeadProcessesAreDropped();
    void silentSendersAreDropped();
    void damagedSegmentIsIgnored_data();
    void damagedSegmentIsIgnored();
    void damagedDirectoryIsIgnoredAndReplaced_data();
    void damagedDirectoryIsIgnoredAndReplaced();
    void textureGoesThroughUpright();
    void senderOfAnotherProcess();

private:
    // Width x height RGBA pixels, each row of one value (its row number + 1).
    static std::vector<std::uint8_t> rowNumbered(int width, int height);
    static QStringList senderNames();
};

void TestTextureShare::initTestCase()
{
    qputenv("QUENWICK_SHARE_DIRECTORY", QByteArray("qnk-test-share-") + QByteArray::number(::getpid()));
}

void TestTextureShare::cleanup()
{
    ShareDirectory::removeAll();
}

std::vector<std::uint8_t> TestTextureShare::rowNumbered(int width, int height)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t(i / (std::size_t(width) * 4) + 1);
    return pixels;
}

QStringList TestTextureShare::senderNames()
{
    QStringList names;
    for (const share::SenderInfo &info : ShareDirectory::senders())
        names << QString::fromStdString(info.name);
    return names;
}

void TestTextureShare::validAndInvalidNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("made");
    QTest::newRow("plain") << QByteArray("Quenwick") << true;
    QTest::newRow("255 bytes") << QByteArray(255, 'n') << true;
    QTest::newRow("256 bytes") << QByteArray(256, 'n') << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestTextureShare::validAndInvalidNames()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, made);
    ShareSender sender;
    QCOMPARE(sender.create(name.toStdString(), 4, 4), made);
    QCOMPARE(senderNames(), made ? QStringList{QString::fromLatin1(name)} : QStringList());
}

void TestTextureShare::nameOfALiveSenderIsRefused()
{
    ShareSender first;
    ShareSender second;
    QVERIFY(first.create("Quenwick", 4, 4));
    QVERIFY(!second.create("Quenwick", 8, 8));
    QVERIFY(second.create("Other", 8, 8));
    first.release();
    QVERIFY(second.create("Quenwick", 8, 8));
    QCOMPARE(senderNames(), QStringList{"Quenwick"});
}

void TestTextureShare::framesArriveTopRowFirst_data()
{
    QTest::addColumn<bool>("bottomUp");
    QTest::newRow("top row first") << false;
    QTest::newRow("bottom row first") << true;
}

void TestTextureShare::framesArriveTopRowFirst()
{
    QFETCH(bool, bottomUp);
    const int width = 3;
    const int height = 5;
    ShareSender sender;
    QVERIFY(sender.create("Rows", width, height));
    // Rows sent with padding at their ends, which the receiver never sees.
    const std::vector<std::uint8_t> packed = rowNumbered(width, height);
    std::vector<std::uint8_t> padded(std::size_t(width * 4 + 8) * height, 0xEE);
    for (int row = 0; row < height; ++row)
        std::memcpy(&padded[std::size_t(row) * (width * 4 + 8)], &packed[std::size_t(row) * width * 4], width * 4);
    QVERIFY(sender.sendPixels(padded.data(), width * 4 + 8, bottomUp));

    ShareReceiver receiver;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    QVERIFY(receiver.open("Rows", w, h));
    QCOMPARE(w, 3u);
    QCOMPARE(h, 5u);
    std::vector<std::uint8_t> pixels;
    QVERIFY(receiver.receivePixels(pixels, w, h));
    QCOMPARE(pixels.size(), packed.size());
    for (int row = 0; row < height; ++row)
        QCOMPARE(int(pixels[std::size_t(row) * width * 4]), bottomUp ? height - row : row + 1);
}

void TestTextureShare::receiverFollowsASenderMadeAgain()
{
    ShareSender sender;
    ShareReceiver receiver;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::vector<std::uint8_t> pixels;
    QVERIFY(sender.create("Again", 2, 2));
    QVERIFY(sender.sendPixels(rowNumbered(2, 2).data(), 8));
    QVERIFY(receiver.open("Again", w, h));
    QVERIFY(receiver.receivePixels(pixels, w, h));
    QCOMPARE(pixels, rowNumbered(2, 2));

    QVERIFY(sender.create("Again", 6, 3));
    QVERIFY(sender.sendPixels(rowNumbered(6, 3).data(), 24));
    QVERIFY(receiver.receivePixels(pixels, w, h));
    QCOMPARE(w, 6u);
    QCOMPARE(h, 3u);
    QCOMPARE(pixels, rowNumbered(6, 3));
}

void TestTextureShare::nothingIsReceivedBeforeTheFirstFrameOrAfterTheSender()
{
    ShareSender sender;
    ShareReceiver receiver;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::vector<std::uint8_t> pixels;
    QVERIFY(!receiver.open("Later", w, h));
    QVERIFY(sender.create("Later", 2, 2));
    QVERIFY(!receiver.receivePixels(pixels, w, h));
    QVERIFY(sender.sendPixels(rowNumbered(2, 2).data(), 8));
    QVERIFY(receiver.receivePixels(pixels, w, h));
    sender.release();
    QVERIFY(!receiver.receivePixels(pixels, w, h));
}

void TestTextureShare::sendersOfDeadProcessesAreDropped()
{
    // A child makes a sender and dies without releasing it.
    const pid_t child = ::fork();
    if (child == 0) {
        ShareSender sender;
        ::_exit(sender.create("Crashed", 4, 4) ? 0 : 1);
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    ShareSender alive;
    QVERIFY(alive.create("Alive", 4, 4));
    QCOMPARE(senderNames(), QStringList{"Alive"});
    QVERIFY(alive.create("Crashed", 4, 4));
}

// The directory table of the test, mapped for changing it behind the layer's back.
struct RawDirectory
{
    RawDirectory()
        : memory(bip::open_only, ShareDirectory::name().c_str(), bip::read_write)
        , region(memory, bip::read_write)
        , table(static_cast<share::DirectoryTable *>(region.get_address()))
    {
    }
    bip::shared_memory_object memory;
    bip::mapped_region region;
    share::DirectoryTable *table;
};

void TestTextureShare::silentSendersAreDropped()
{
    ShareSender sender;
    QVERIFY(sender.create("Silent", 4, 4));
    QCOMPARE(senderNames(), QStringList{"Silent"});
    RawDirectory raw;
    raw.table->entries[0].heartbeat.store(ShareDirectory::now() - share::kSilentMs - 1);
    QCOMPARE(senderNames(), QStringList());
}

void TestTextureShare::damagedSegmentIsIgnored_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<quint32>("value");
    const int magic = offsetof(share::SegmentHeader, magic);
    const int version = offsetof(share::SegmentHeader, version);
    const int headerBytes = offsetof(share::SegmentHeader, headerBytes);
    const int width = offsetof(share::SegmentHeader, width);
    const int height = offsetof(share::SegmentHeader, height);
    const int format = offsetof(share::SegmentHeader, format);
    const int stride = offsetof(share::SegmentHeader, stride);
    QTest::newRow("magic") << magic << 0x21212121u;
    QTest::newRow("version") << version << 2u;
    QTest::newRow("rows beyond the segment") << headerBytes << 4096u;
    QTest::newRow("header before its own end") << headerBytes << 8u;
    QTest::newRow("width beyond the segment") << width << 5000u;
    QTest::newRow("height beyond the segment") << height << 9u;
    QTest::newRow("height of billions") << height << 0xFFFFFFFFu;
    QTest::newRow("width 0") << width << 0u;
    QTest::newRow("stride shorter than a row") << stride << 4u;
    QTest::newRow("stride beyond the segment") << stride << 0x80000000u;
    QTest::newRow("format") << format << 7u;
}

void TestTextureShare::damagedSegmentIsIgnored()
{
    QFETCH(int, field);
    QFETCH(quint32, value);
    ShareSender sender;
    QVERIFY(sender.create("Damaged", 4, 4));
    QVERIFY(sender.sendPixels(rowNumbered(4, 4).data(), 16));
    share::SenderInfo info;
    QVERIFY(ShareDirectory::findSender("Damaged", info));
    bip::shared_memory_object memory(bip::open_only, ShareDirectory::segmentName(info.generation).c_str(),
                                     bip::read_write);
    bip::mapped_region region(memory, bip::read_write);
    std::memcpy(static_cast<char *>(region.get_address()) + field, &value, sizeof value);

    ShareReceiver receiver;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::vector<std::uint8_t> pixels;
    QVERIFY(receiver.open("Damaged", w, h));
    QVERIFY(!receiver.receivePixels(pixels, w, h));
}

void TestTextureShare::damagedDirectoryIsIgnoredAndReplaced_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");
    const int firstName = offsetof(share::DirectoryTable, entries) + offsetof(share::DirectoryEntry, name);
    QTest::newRow("name without an end") << firstName << QByteArray(256, 'x');
    QTest::newRow("magic") << 0 << QByteArray("XXXXXXXX");
    QTest::newRow("version") << int(offsetof(share::DirectoryTable, version)) << QByteArray("\x07\0\0\0", 4);
    QTest::newRow("entry count") << int(offsetof(share::DirectoryTable, entryCount)) << QByteArray("\xFF\0\0\0", 4);
}

void TestTextureShare::damagedDirectoryIsIgnoredAndReplaced()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    ShareSender sender;
    QVERIFY(sender.create("Listed", 4, 4));
    {
        RawDirectory raw;
        std::memcpy(reinterpret_cast<char *>(raw.table) + offset, bytes.constData(), std::size_t(bytes.size()));
    }
    QCOMPARE(senderNames(), QStringList());
    ShareSender next;
    QVERIFY(next.create("Next", 4, 4));
    QCOMPARE(senderNames(), QStringList{"Next"});
}

void TestTextureShare::textureGoesThroughUpright()
{
    // The framebuffer's upper half red and lower half blue, drawn the OpenGL
    // way (row 0 at the bottom); sent with invert, it arrives upright.
    GLFixture gl;
    QVERIFY(gl.initialise(QSize(8, 6)));
    QOpenGLFunctions_2_1 *f = gl.functions();
    gl.framebuffer()->bind();
    f->glViewport(0, 0, 8, 6);
    f->glEnable(GL_SCISSOR_TEST);
    f->glScissor(0, 0, 8, 3);
    f->glClearColor(0, 0, 1, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
    f->glScissor(0, 3, 8, 3);
    f->glClearColor(1, 0, 0, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
    f->glDisable(GL_SCISSOR_TEST);

    ShareSender sender;
    QVERIFY(sender.create("Texture", 8, 6));
    QVERIFY(sender.sendTexture(gl.framebuffer()->texture(), GL_TEXTURE_2D, 8, 6, true));
    GLint bound = 0;
    f->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    QCOMPARE(GLuint(bound), gl.framebuffer()->handle());

    ShareReceiver receiver;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    QVERIFY(receiver.open("Texture", w, h));
    QVERIFY(receiver.receiveTexture(w, h));
    QCOMPARE(w, 8u);
    QCOMPARE(h, 6u);
    std::vector<std::uint8_t> pixels(8 * 6 * 4);
    receiver.bind();
    f->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    receiver.unbind();
    // Texture row 0 is the top row.
    QCOMPARE(QByteArray(reinterpret_cast<char *>(&pixels[0]), 4), QByteArray("\xFF\0\0\xFF", 4));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(&pixels[5 * 8 * 4]), 4), QByteArray("\0\0\xFF\xFF", 4));
    receiver.release();
    sender.release();
    gl.doneCurrent();
}

void TestTextureShare::senderOfAnotherProcess()
{
    // The example sender, a grey ramp moving one step a frame, in a process of its own.
    QProcess other;
    other.start(QCoreApplication::applicationDirPath() + QStringLiteral("/sharesendexample"),
                {QStringLiteral("Other"), QStringLiteral("100000")});
    QVERIFY(other.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(senderNames().contains(QStringLiteral("Other")), 30000);
    ShareSender rival;
    QVERIFY(!rival.create("Other", 4, 4));

    GLFixture gl;
    QVERIFY(gl.initialise(QSize(4, 4)));
    ShareReceiver receiver;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    QVERIFY(receiver.open("Other", w, h));
    QTRY_VERIFY_WITH_TIMEOUT(receiver.receiveTexture(w, h), 30000);
    QCOMPARE(w, 320u);
    QCOMPARE(h, 240u);
    std::vector<std::uint8_t> pixels(320 * 240 * 4);
    receiver.bind();
    gl.functions()->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    receiver.unbind();
    for (int x = 0; x < 319; ++x) {
        const std::uint8_t *p = &pixels[std::size_t(x) * 4];
        QVERIFY2(p[0] == p[1] && p[1] == p[2] && p[3] == 255 && std::uint8_t(p[4] - p[0]) == 1,
                 qPrintable(QStringLiteral("pixel %1").arg(x)));
    }
    receiver.release();
    gl.doneCurrent();

    // Killed, it leaves the list at the next look.
    other.kill();
    QVERIFY(other.waitForFinished());
    QCOMPARE(senderNames(), QStringList());
    QVERIFY(rival.create("Other", 4, 4));
}

QUENWICK_TEST_MAIN(TestTextureShare)
#include "tst_textureshare.moc"
