/*
 * Tests the texture-sharing layer, in which a sender publishes frames by name into a shared-memory
 * segment listed in a directory table, and a receiver opens that name and copies the newest frame.
 * Most tests make senders and receivers in this process. Dead senders come from forked children,
 * and live ones from another process come from the example programs started with QProcess. Several
 * tests map the table or a segment directly through RawFile and RawDirectory, overwrite fields,
 * and check that the layer ignores or replaces what it finds. Environment variables choose the
 * table's name and folder, so tests that change them restore them, and cleanup removes every layer
 * object between tests. Tests needing another user's objects or processes skip unless chown or
 * setuid is allowed.
 */
#include "app/app.h"
#include "gl/glfixture.h"
#include "testenvironment.h"
#include "textureshare.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using share::ShareDirectory;
using share::ShareFile;
using share::ShareReceiver;
using share::ShareSender;

// The sharing layer within one process (the senders of a second process are
// made by fork): the directory, the frames, and damaged shared memory.
class TestTextureShare : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs this after every test function, so each test starts without the directory,
    // segments or lock left by the one before.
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
    void objectsAreTheUsersOwn();
    void directoryLeavesWithTheLastSender();
    void entryOfAnotherUsersProcessHoldsNoName();
    void sharingFolder_data();
    void sharingFolder();
    void objectOfAnotherUserChangesNothing_data();
    void objectOfAnotherUserChangesNothing();
    void segmentThatGrowsIsMappedAgain();
    void folderKeptWhenAnotherUsersFolderComesAndGoes_data();
    void folderKeptWhenAnotherUsersFolderComesAndGoes();
    void frameLargerThanAllowedIsRefused_data();
    void frameLargerThanAllowedIsRefused();
    void stoppedCopyBringsNoFrame();

private:
    // Width x height RGBA pixels, each row of one value (its row number + 1).
    static std::vector<std::uint8_t> rowNumbered(int width, int height);
    // Names of the senders the directory lists now, in the order ShareDirectory::senders() returns
    // them; a lookup also drops dead or silent entries, as later tests rely on.
    static QStringList senderNames();
    // Makes the sender of a 4 x 4 frame, sends the row-numbered frame and
    // has the receiver take it; what was received (nothing when a step failed).
    static std::vector<std::uint8_t> sendOneFrame(ShareSender &sender, ShareReceiver &receiver, const char *name);
    // A child process makes a sender and dies without releasing it; true once it has.
    static bool leaveSenderOfDeadProcess(const char *name);
    // The owner and permission bits of a file or folder, or -1s when it is missing.
    static QPair<int, int> ownerAndMode(const std::string &path);
};

namespace {

// A user id other than ours, for processes and objects of another user.
constexpr uid_t otherUser = 65534;

// A file (or folder) open to all that belongs to another user, while it
// lives; not made (made false) where chown needs root or the name is taken.
struct ForeignObject
{
    // O_EXCL makes open fail on an existing name, as mkdir does, so created stays false and the
    // destructor never removes an object this test did not make.
    ForeignObject(const std::string &path, bool folder)
        : path(path)
    {
        // mkdir returns 0 and open a descriptor of at least 0 on success, so one test of the
        // handle serves both kinds.
        const int handle = folder ? ::mkdir(path.c_str(), 0777) : ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
        created = handle >= 0;
        if (!created)
            return;
        // Only a file has a descriptor to close; the 0 from mkdir is not one.
        if (!folder)
            ::close(handle);
        // chmod after the umask.
        made = ::chmod(path.c_str(), folder ? 0777 : 0666) == 0 && ::chown(path.c_str(), otherUser, otherUser) == 0;
    }
    // std::remove on POSIX removes an empty folder as well as a file, so one call serves both
    // kinds.
    ~ForeignObject()
    {
        if (created)
            std::remove(path.c_str());
    }
    const std::string path;
    bool created = false;
    bool made = false;
};

// An environment variable unset while it lives; the layer's objects made
// meanwhile go with it.
struct UnsetVariable
{
    // The old value is read before the variable is unset, so the destructor can put it back.
    explicit UnsetVariable(const char *name)
        : name(name)
        , value(qgetenv(name))
    {
        qunsetenv(name);
    }
    ~UnsetVariable()
    {
        // This runs while the variable is still unset, so removeAll looks in the place the layer
        // used meanwhile and clears the objects made there.
        ShareDirectory::removeAll();
        qputenv(name, value);
    }
    // Holds the pointer only, so the string must outlive this object; callers pass a literal or a
    // QFETCH value that lives for the whole test.
    const char *const name;
    const QByteArray value;
};

} // namespace

void TestTextureShare::initTestCase()
{
    // The process id keeps the tables of concurrent runs apart; set before any test, it names the
    // table file inside the sharing folder, as objectsAreTheUsersOwn checks.
    qputenv("QUENWICK_SHARE_DIRECTORY", QByteArray("qnk-test-share-") + QByteArray::number(::getpid()));
}

void TestTextureShare::cleanup()
{
    // Removes every object of the layer, including those a test left behind when it failed part
    // way.
    ShareDirectory::removeAll();
}

std::vector<std::uint8_t> TestTextureShare::rowNumbered(int width, int height)
{
    // Four bytes per pixel, all RGBA channels of a pixel alike.
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t(i / (std::size_t(width) * 4) + 1);
    return pixels;
}

std::vector<std::uint8_t> TestTextureShare::sendOneFrame(ShareSender &sender, ShareReceiver &receiver, const char *name)
{
    std::vector<std::uint8_t> pixels;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    // The && chain stops at the first failing step and leaves pixels empty; 16 is the stride of
    // four pixels of four bytes.
    if (sender.create(name, 4, 4) && sender.sendPixels(rowNumbered(4, 4).data(), 16) && receiver.open(name, w, h))
        receiver.receivePixels(pixels, w, h);
    return pixels;
}

QStringList TestTextureShare::senderNames()
{
    QStringList names;
    for (const share::SenderInfo &info : ShareDirectory::senders())
        names << QString::fromStdString(info.name);
    return names;
}

bool TestTextureShare::leaveSenderOfDeadProcess(const char *name)
{
    // The child is a copy of this process, so its sender is registered under this test's table
    // name.
    const pid_t child = ::fork();
    if (child == 0) {
        ShareSender sender;
        ::_exit(sender.create(name, 4, 4) ? 0 : 1);
    }
    int status = 0;
    // false when fork failed (child is -1), the wait failed, or the child did not exit normally
    // with 0; after waitpid the child is reaped, so its pid is no longer alive.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void TestTextureShare::validAndInvalidNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("made");
    // 255 bytes is accepted and 256 refused, so the longest name is 255 bytes; an empty name is
    // refused too.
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
    // A refused name must leave no entry behind; fromLatin1 serves because every name here is
    // ASCII.
    QCOMPARE(senderNames(), made ? QStringList{QString::fromLatin1(name)} : QStringList());
}

void TestTextureShare::nameOfALiveSenderIsRefused()
{
    ShareSender first;
    ShareSender second;
    QVERIFY(first.create("Quenwick", 4, 4));
    // A name held by a live sender is refused, whatever the size asked for.
    QVERIFY(!second.create("Quenwick", 8, 8));
    QVERIFY(second.create("Other", 8, 8));
    first.release();
    // Creating again moves second from "Other" to the freed name, and the list shows only the new
    // name, so an earlier entry of the same sender goes.
    QVERIFY(second.create("Quenwick", 8, 8));
    QCOMPARE(senderNames(), QStringList{"Quenwick"});
}

void TestTextureShare::framesArriveTopRowFirst_data()
{
    QTest::addColumn<bool>("bottomUp");
    QTest::newRow("top row first") << false;
    // bottomUp tells the sender the first row in memory is the bottom row; the receiver must still
    // hand over the top row first.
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
    // Each row takes width * 4 + 8 = 20 bytes, 12 of pixels and 8 of 0xEE filler, 100 bytes for
    // the five rows.
    std::vector<std::uint8_t> padded(std::size_t(width * 4 + 8) * height, 0xEE);
    for (int row = 0; row < height; ++row)
        std::memcpy(&padded[std::size_t(row) * (width * 4 + 8)], &packed[std::size_t(row) * width * 4], width * 4);
    // The stride passed is the padded row length, so the sender skips the filler of each row.
    QVERIFY(sender.sendPixels(padded.data(), width * 4 + 8, bottomUp));

    ShareReceiver receiver;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    QVERIFY(receiver.open("Rows", w, h));
    QCOMPARE(w, 3u);
    QCOMPARE(h, 5u);
    std::vector<std::uint8_t> pixels;
    QVERIFY(receiver.receivePixels(pixels, w, h));
    // The filler is gone: 60 bytes arrive, the size of the packed frame.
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

    // Same name, new size, while the receiver keeps it open: receivePixels takes the new 6 x 3
    // frame and reports its size without open being called again.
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
    // open fails while no sender has the name.
    QVERIFY(!receiver.open("Later", w, h));
    QVERIFY(sender.create("Later", 2, 2));
    // A sender with no frame yet gives nothing to receive, although open now finds it.
    QVERIFY(!receiver.receivePixels(pixels, w, h));
    QVERIFY(sender.sendPixels(rowNumbered(2, 2).data(), 8));
    QVERIFY(receiver.receivePixels(pixels, w, h));
    sender.release();
    // After release, the receiver that opened the name gets nothing more.
    QVERIFY(!receiver.receivePixels(pixels, w, h));
}

void TestTextureShare::sendersOfDeadProcessesAreDropped()
{
    QVERIFY(leaveSenderOfDeadProcess("Crashed"));

    ShareSender alive;
    QVERIFY(alive.create("Alive", 4, 4));
    // The dead child's entry is not listed, and its name can be taken by a live sender.
    QCOMPARE(senderNames(), QStringList{"Alive"});
    QVERIFY(alive.create("Crashed", 4, 4));
}

// A file of the layer, mapped for changing it behind the layer's back.
struct RawFile
{
    explicit RawFile(const std::string &path)
    {
        // Opened for writing and mapped whole; tests check bytes() before writing through it.
        if (file.open(path, ShareFile::Mode::Write))
            file.map();
    }
    char *bytes() const { return static_cast<char *>(file.address()); }
    ShareFile file;
};

// The directory table of the test, mapped for changing it behind the layer's back.
struct RawDirectory : RawFile
{
    // The base opens and maps first, so bytes() is ready when table is set from it.
    RawDirectory()
        : RawFile(ShareDirectory::path())
        , table(reinterpret_cast<share::DirectoryTable *>(bytes()))
    {
    }
    share::DirectoryTable *table;
};

void TestTextureShare::silentSendersAreDropped()
{
    ShareSender sender;
    QVERIFY(sender.create("Silent", 4, 4));
    QCOMPARE(senderNames(), QStringList{"Silent"});
    RawDirectory raw;
    // The only sender holds entries[0]; its heartbeat is set one unit past kSilentMs before now,
    // just beyond the silence limit, while its process stays alive.
    raw.table->entries[0].heartbeat.store(ShareDirectory::now() - share::kSilentMs - 1);
    QCOMPARE(senderNames(), QStringList());
}

void TestTextureShare::damagedSegmentIsIgnored_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<quint32>("value");
    // Offsets come from the header type, so the rows follow any change in its layout; each row
    // overwrites one field with the 4 bytes of value.
    const int magic = offsetof(share::SegmentHeader, magic);
    const int version = offsetof(share::SegmentHeader, version);
    const int headerBytes = offsetof(share::SegmentHeader, headerBytes);
    const int width = offsetof(share::SegmentHeader, width);
    const int height = offsetof(share::SegmentHeader, height);
    const int format = offsetof(share::SegmentHeader, format);
    const int stride = offsetof(share::SegmentHeader, stride);
    QTest::newRow("magic") << magic << 0x21212121u;
    QTest::newRow("version") << version << 2u;
    // A header length that puts the pixel rows past the end of the segment.
    QTest::newRow("rows beyond the segment") << headerBytes << 4096u;
    QTest::newRow("header before its own end") << headerBytes << 8u;
    QTest::newRow("width beyond the segment") << width << 5000u;
    // A 4 x 4 frame fills the segment, so height 9 claims rows it cannot hold.
    QTest::newRow("height beyond the segment") << height << 9u;
    // Height near 2^32, which overflows 32-bit products of the sizes.
    QTest::newRow("height of billions") << height << 0xFFFFFFFFu;
    QTest::newRow("width 0") << width << 0u;
    QTest::newRow("stride shorter than a row") << stride << 4u;
    // A stride so large that rows jump far outside the segment.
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
    RawFile segment(ShareDirectory::segmentPath(info.generation));
    QVERIFY(segment.bytes());
    // The damage goes in after the frame was sent, as if something wrote over the segment.
    std::memcpy(segment.bytes() + field, &value, sizeof value);

    ShareReceiver receiver;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::vector<std::uint8_t> pixels;
    // open still succeeds, since it takes the name and size from the directory; only the frame
    // copy meets the damaged header.
    QVERIFY(receiver.open("Damaged", w, h));
    QVERIFY(!receiver.receivePixels(pixels, w, h));
}

void TestTextureShare::damagedDirectoryIsIgnoredAndReplaced_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");
    // Offset of the first entry's name, the one the single sender holds.
    const int firstName = offsetof(share::DirectoryTable, entries) + offsetof(share::DirectoryEntry, name);
    // 256 non-zero bytes, one more than the longest name allowed, so no terminator falls within a
    // name's length.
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
    // A damaged table lists nothing, not even the sender that is still alive.
    QCOMPARE(senderNames(), QStringList());
    ShareSender next;
    QVERIFY(next.create("Next", 4, 4));
    // The next sender replaces the damaged table, so the new one holds only its own entry.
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
    // The scissor limits each clear: rows 0 to 2, the bottom in OpenGL's order, are blue, and rows
    // 3 to 5 are red.
    f->glScissor(0, 0, 8, 3);
    f->glClearColor(0, 0, 1, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
    f->glScissor(0, 3, 8, 3);
    f->glClearColor(1, 0, 0, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
    f->glDisable(GL_SCISSOR_TEST);

    ShareSender sender;
    QVERIFY(sender.create("Texture", 8, 6));
    // The last argument asks for the rows to be turned, since OpenGL keeps row 0 at the bottom.
    QVERIFY(sender.sendTexture(gl.framebuffer()->texture(), GL_TEXTURE_2D, 8, 6, true));
    GLint bound = 0;
    f->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // sendTexture must leave the framebuffer that was bound before it still bound.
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
    // Reads the received texture back to check its rows in memory order.
    f->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    receiver.unbind();
    // Texture row 0 is the top row.
    QCOMPARE(QByteArray(reinterpret_cast<char *>(&pixels[0]), 4), QByteArray("\xFF\0\0\xFF", 4));
    // Offset 5 * 8 * 4 is the start of row 5, the bottom row, which must be blue.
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
    // The example needs time to start and register, so the list is polled for up to 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(senderNames().contains(QStringLiteral("Other")), 30000);
    ShareSender rival;
    // The example's live sender holds the name against this process.
    QVERIFY(!rival.create("Other", 4, 4));

    GLFixture gl;
    QVERIFY(gl.initialise(QSize(4, 4)));
    ShareReceiver receiver;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    QVERIFY(receiver.open("Other", w, h));
    // Each receive copies the sender's newest frame, and a copy the sender
    // overwrites meanwhile receives nothing: the first that came is kept.
    bool received = false;
    // received is sticky: once one receive succeeds, the || stops further calls, so the texture
    // read back is the first frame that came.
    const auto receive = [&]() { return received = received || receiver.receiveTexture(w, h); };
    QTRY_VERIFY_WITH_TIMEOUT(receive(), 30000);
    // The size comes from the example sender's frame, not from the 4 x 4 GL surface.
    QCOMPARE(w, 320u);
    QCOMPARE(h, 240u);
    std::vector<std::uint8_t> pixels(320 * 240 * 4);
    receiver.bind();
    gl.functions()->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    receiver.unbind();
    // The last pixel, 319, has no right neighbour, so the loop stops before it.
    for (int x = 0; x < 319; ++x) {
        const std::uint8_t *p = &pixels[std::size_t(x) * 4];
        // Each pixel is grey (R, G and B equal) and opaque, and the next pixel is one step
        // brighter; the uint8_t subtraction wraps, so a step from 255 to 0 counts too.
        QVERIFY2(p[0] == p[1] && p[1] == p[2] && p[3] == 255 && std::uint8_t(p[4] - p[0]) == 1,
                 qPrintable(QStringLiteral("pixel %1").arg(x)));
    }
    receiver.release();
    gl.doneCurrent();

    // Killed, it leaves the list at the next look.
    other.kill();
    // waitForFinished reaps the killed process, so its pid is dead when the list is read next.
    QVERIFY(other.waitForFinished());
    QCOMPARE(senderNames(), QStringList());
    QVERIFY(rival.create("Other", 4, 4));
}

QPair<int, int> TestTextureShare::ownerAndMode(const std::string &path)
{
    struct stat status = {};
    // lstat does not follow a symbolic link, so a link reports its own owner and mode.
    if (::lstat(path.c_str(), &status) != 0)
        return {-1, -1};
    // 07777 keeps the permission bits with setuid, setgid and sticky.
    return {int(status.st_uid), int(status.st_mode & 07777)};
}

void TestTextureShare::objectsAreTheUsersOwn()
{
    {
        // The directory's name without the variable.
        const QByteArray set = qgetenv("QUENWICK_SHARE_DIRECTORY");
        // Unset only long enough to ask for the default name, then set again before anything else
        // can see it.
        qunsetenv("QUENWICK_SHARE_DIRECTORY");
        const std::string name = ShareDirectory::name();
        qputenv("QUENWICK_SHARE_DIRECTORY", set);
        QCOMPARE(QString::fromStdString(name), QStringLiteral("quenwick-share"));
    }
    // With the umask at 0, modes of 0600 show what the layer chose, not what a umask removed.
    const mode_t mask = ::umask(0);
    ShareSender sender;
    const bool made = sender.create("Own", 4, 4);
    ::umask(mask);
    QVERIFY(made);
    share::SenderInfo info;
    QVERIFY(ShareDirectory::findSender("Own", info));
    const QPair<int, int> own(int(::geteuid()), 0600);
    QCOMPARE(QString::fromStdString(ShareDirectory::path()),
             qEnvironmentVariable("XDG_RUNTIME_DIR") + "/" + qEnvironmentVariable("QUENWICK_SHARE_DIRECTORY"));
    // Table and segment must belong to this user alone: owner, with read and write for that owner
    // only.
    QCOMPARE(ownerAndMode(ShareDirectory::path()), own);
    QCOMPARE(ownerAndMode(ShareDirectory::segmentPath(info.generation)), own);
}

void TestTextureShare::sharingFolder_data()
{
    QTest::addColumn<bool>("runtimeFolderSet");
    QTest::addColumn<int>("runtimeFolderMode");
    QTest::addColumn<bool>("runtimeFolderUsed");
    // The runtime folder is used only when the variable is set and the folder is closed to others;
    // otherwise the layer makes a folder of its own.
    QTest::newRow("the user's runtime folder") << true << 0700 << true;
    QTest::newRow("a runtime folder open to others") << true << 0755 << false;
    QTest::newRow("no runtime folder") << false << 0700 << false;
}

void TestTextureShare::sharingFolder()
{
    QFETCH(bool, runtimeFolderSet);
    QFETCH(int, runtimeFolderMode);
    QFETCH(bool, runtimeFolderUsed);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // On every way out, including QSKIP, the guard removes the layer's objects, sets the runtime
    // folder to 0700 and restores the variable.
    const auto restore = qScopeGuard([&]() {
        ShareDirectory::removeAll();
        ::chmod(runtime.constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", runtime);
    });
    // Changed even in the row that unsets the variable, where 0700 leaves it as expected.
    QVERIFY(::chmod(runtime.constData(), mode_t(runtimeFolderMode)) == 0);
    if (!runtimeFolderSet)
        qunsetenv("XDG_RUNTIME_DIR");
    // The first folder the layer would make when it does not use the runtime folder.
    const std::string made = ShareDirectory::madeFolders().front();
    // The folder made for the user stays; a foreign one is no test of this.
    if (!runtimeFolderUsed && ownerAndMode(made).first >= 0 && ownerAndMode(made).first != int(::geteuid()))
        QSKIP("Another user holds the folder the layer makes for this user");

    ShareSender sender;
    QVERIFY(sender.create("Here", 4, 4));
    const std::string folder = runtimeFolderUsed ? runtime.toStdString() : made;
    QCOMPARE(QString::fromStdString(ShareDirectory::folder()), QString::fromStdString(folder));
    // The runtime folder keeps the mode the test gave it; a folder the layer made has 0700.
    QCOMPARE(ownerAndMode(folder), (QPair<int, int>(int(::geteuid()), runtimeFolderUsed ? runtimeFolderMode : 0700)));
    QCOMPARE(ownerAndMode(ShareDirectory::path()).first, int(::geteuid()));
    QCOMPARE(senderNames(), QStringList{"Here"});
}

void TestTextureShare::objectOfAnotherUserChangesNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QByteArray>("unset");
    QTest::addColumn<QString>("sharingFolder");
    const std::vector<std::string> made = ShareDirectory::madeFolders();
    // Two folders are expected: the shared-memory folder and, second, the cache folder.
    QCOMPARE(made.size(), std::size_t(2));
    // Where the directory used to live, as the program names it.
    QTest::newRow("the directory's old name")
        << QStringLiteral("/dev/shm/quenwick-share-%1").arg(::geteuid()) << false
        << QByteArray("QUENWICK_SHARE_DIRECTORY") << qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Without a runtime folder, the folder the layer makes first: the user's
    // cache folder takes its place.
    QTest::newRow("the shared-memory folder") << QString::fromStdString(made.front()) << true
                                              << QByteArray("XDG_RUNTIME_DIR") << QString::fromStdString(made.back());
}

void TestTextureShare::objectOfAnotherUserChangesNothing()
{
    QFETCH(QString, path);
    QFETCH(bool, folder);
    QFETCH(QByteArray, unset);
    QFETCH(QString, sharingFolder);
    // Made first by another user, open to all (the user's own folder, left
    // by an earlier run, goes when nothing is in it).
    if (folder)
        ::rmdir(path.toLocal8Bit().constData());
    const ForeignObject object(path.toStdString(), folder);
    if (!object.made)
        QSKIP("An object of another user cannot be made here (chown needs root), or the name is in use");
    // Declared after the object, so it is destroyed first: removeAll runs while the variable is
    // still unset, before the foreign object goes.
    const UnsetVariable variable(unset.constData());
    ShareSender sender;
    ShareReceiver receiver;
    // The whole path must work despite the foreign object: create, send, open and receive.
    QCOMPARE(sendOneFrame(sender, receiver, "Quenwick"), rowNumbered(4, 4));
    QCOMPARE(sender.problem(), share::ShareProblem::None);
    QCOMPARE(senderNames(), QStringList{"Quenwick"});
    QCOMPARE(QString::fromStdString(ShareDirectory::folder()), sharingFolder);
    QCOMPARE(ownerAndMode(sharingFolder.toStdString()).first, int(::geteuid()));
    // The object is as it was, with nothing made in it.
    QCOMPARE(ownerAndMode(object.path), (QPair<int, int>(int(otherUser), folder ? 0777 : 0666)));
    if (folder)
        QVERIFY(QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

void TestTextureShare::segmentThatGrowsIsMappedAgain()
{
    ShareSender sender;
    ShareReceiver receiver;
    // The first frame is taken, so the receiver has the 4 x 4 segment mapped when it grows.
    QCOMPARE(sendOneFrame(sender, receiver, "Growing"), rowNumbered(4, 4));

    // The segment made larger in place, with a frame of 64 x 48 behind a header that says so.
    share::SenderInfo info;
    QVERIFY(ShareDirectory::findSender("Growing", info));
    const std::vector<std::uint8_t> large = rowNumbered(64, 48);
    {
        ShareFile segment;
        QVERIFY(segment.open(ShareDirectory::segmentPath(info.generation), ShareFile::Mode::Write));
        QVERIFY(segment.map());
        // Read before the resize, since the mapping it comes through is replaced.
        const std::uint32_t headerBytes = static_cast<share::SegmentHeader *>(segment.address())->headerBytes;
        QVERIFY(segment.resize(headerBytes + large.size()));
        // Mapped again, because the old mapping covers only the old size.
        QVERIFY(segment.map());
        auto *header = static_cast<share::SegmentHeader *>(segment.address());
        const std::uint64_t frame = header->frame.load();
        // The frame count moves once before the header and pixels change and once after, so the
        // receiver finds a frame newer than the one it took.
        header->frame.store(frame + 1);
        header->width = 64;
        header->height = 48;
        // The stride is packed, 256 bytes for 64 pixels.
        header->stride = 64 * 4;
        std::memcpy(static_cast<char *>(segment.address()) + headerBytes, large.data(), large.size());
        header->frame.store(frame + 2);
    }
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::vector<std::uint8_t> pixels;
    // The same receiver, not reopened, must map the larger segment again to take all 64 x 48
    // pixels.
    QVERIFY(receiver.receivePixels(pixels, w, h));
    QCOMPARE(w, 64u);
    QCOMPARE(h, 48u);
    QVERIFY(pixels == large);
}

void TestTextureShare::directoryLeavesWithTheLastSender()
{
    ShareSender first;
    ShareSender second;
    QVERIFY(first.create("First", 4, 4));
    QVERIFY(second.create("Second", 4, 4));
    share::SenderInfo info;
    QVERIFY(ShareDirectory::findSender("Second", info));
    first.release();
    // With one sender left, the table must still exist.
    QVERIFY(ownerAndMode(ShareDirectory::path()).first >= 0);
    second.release();
    // Nothing of the layer is left: no table, no segment, no lock file.
    QCOMPARE(ownerAndMode(ShareDirectory::path()).first, -1);
    QCOMPARE(ownerAndMode(ShareDirectory::segmentPath(info.generation)).first, -1);
    // The lock file sits beside the table, named with ".lock" added.
    QCOMPARE(ownerAndMode(ShareDirectory::path() + ".lock").first, -1);

    // A sender of a process that died is cleared away by the next look.
    QVERIFY(leaveSenderOfDeadProcess("Crashed"));
    // The dead child made a table that nothing removed.
    QVERIFY(ownerAndMode(ShareDirectory::path()).first >= 0);
    QCOMPARE(senderNames(), QStringList());
    // The look that drops the dead entry leaves no live sender, so the table goes with it.
    QCOMPARE(ownerAndMode(ShareDirectory::path()).first, -1);
}

void TestTextureShare::entryOfAnotherUsersProcessHoldsNoName()
{
    // A live process of another user, as a pid that came round again might be.
    int ready[2];
    // The pipe tells the parent the child has become the other user and is alive.
    QVERIFY(::pipe(ready) == 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        // Only a child that became the other user writes, so a byte read means such a process is
        // running.
        if (::setuid(otherUser) != 0)
            ::_exit(1);
        const char sign = 'u';
        if (::write(ready[1], &sign, 1) != 1)
            ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    QVERIFY(child > 0);
    ::close(ready[1]);
    char sign = 0;
    const bool started = ::read(ready[0], &sign, 1) == 1;
    ::close(ready[0]);
    // The guard kills and reaps the child on every way out, including the skip below.
    const auto endChild = qScopeGuard([child]() {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    });
    if (!started)
        QSKIP("A process of another user cannot be started here (setuid needs root)");

    ShareSender other;
    // Makes the table, and its first entry, so the forged entry can go into the next one.
    QVERIFY(other.create("Other", 4, 4));
    {
        RawDirectory raw;
        share::DirectoryEntry &entry = raw.table->entries[1];
        // Generation 0 marks the entry free.
        QCOMPARE(entry.generation.load(), std::uint64_t(0));
        std::strcpy(entry.name, "Quenwick");
        entry.width = entry.height = 4;
        entry.pid = child;
        entry.heartbeat.store(ShareDirectory::now());
        // The generation is stored last, once name, size, pid and heartbeat are in place; it takes
        // the table's next generation.
        entry.generation.store(raw.table->nextGeneration++);
    }
    // A live pid and a fresh heartbeat are not enough: the entry of another user's process is not
    // listed.
    QCOMPARE(senderNames(), QStringList{"Other"});
    ShareSender quenwick;
    // Nor does it hold the name against this user.
    QVERIFY(quenwick.create("Quenwick", 4, 4));
    QCOMPARE(senderNames(), (QStringList{"Other", "Quenwick"}));
}

void TestTextureShare::folderKeptWhenAnotherUsersFolderComesAndGoes_data()
{
    QTest::addColumn<bool>("cacheFolderMade");
    QTest::addColumn<bool>("foreignFolderGoes");
    QTest::newRow("cache folder there, the other's folder stays") << true << false;
    QTest::newRow("no cache folder yet, the other's folder stays") << false << false;
    QTest::newRow("cache folder there, the other's folder goes") << true << true;
    QTest::newRow("no cache folder yet, the other's folder goes") << false << true;
}

void TestTextureShare::folderKeptWhenAnotherUsersFolderComesAndGoes()
{
    QFETCH(bool, cacheFolderMade);
    QFETCH(bool, foreignFolderGoes);
    // Another user made the shared-memory folder first, open to all.
    const QTemporaryDir home;
    // In the "missing" rows the folders above the cache folder do not exist yet.
    const QString cache = home.path() + (cacheFolderMade ? "/cache" : "/missing/cache");
    QVERIFY(!cacheFolderMade || QDir().mkpath(cache));
    const QByteArray cacheSet = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cache.toLocal8Bit());
    // Declared first, so it restores the cache variable after the object and the unset runtime
    // variable are gone.
    const auto restore = qScopeGuard([&]() { qputenv("XDG_CACHE_HOME", cacheSet); });
    const std::string shared = ShareDirectory::madeFolders().front();
    ::rmdir(shared.c_str());
    const ForeignObject object(shared, true);
    if (!object.made)
        QSKIP("An object of another user cannot be made here (chown needs root), or the name is in use");
    // With no runtime folder, the layer must choose between the foreign shared-memory folder and
    // the cache folder.
    const UnsetVariable variable("XDG_RUNTIME_DIR");

    // The sender goes to the cache folder, made with the folders above it.
    ShareSender sender;
    QVERIFY(sender.create("Quenwick", 4, 4));
    // The folder made in the cache folder carries the user id.
    const std::string folder = (cache + QStringLiteral("/quenwick-share-%1").arg(::geteuid())).toStdString();
    QCOMPARE(QString::fromStdString(ShareDirectory::folder()), QString::fromStdString(folder));
    const QPair<int, int> own(int(::geteuid()), 0700);
    QCOMPARE(ownerAndMode(folder), own);
    if (!cacheFolderMade) {
        QCOMPARE(ownerAndMode(cache.toStdString()), own);
        // Folders the layer made above its own get 0700 as well.
        QCOMPARE(ownerAndMode((home.path() + "/missing").toStdString()), own);
    }
    if (foreignFolderGoes)
        QVERIFY(::rmdir(shared.c_str()) == 0);

    // Signs of life and frames go on reaching the folder it went to.
    share::SenderInfo info;
    QVERIFY(ShareDirectory::findSender("Quenwick", info));
    QVERIFY(sender.sendPixels(rowNumbered(4, 4).data(), 16));
    // A heartbeat after the foreign folder went must still reach the table in the cache folder.
    ShareDirectory::beat(info.generation);
    QCOMPARE(QString::fromStdString(ShareDirectory::folder()), QString::fromStdString(folder));
    QCOMPARE(senderNames(), QStringList{"Quenwick"});
    QVERIFY(ShareDirectory::findSender("Quenwick", info));
    // The entry records the folder its segment lives in.
    QCOMPARE(QString::fromStdString(info.folder), QString::fromStdString(folder));

    // A program started now finds it and receives its frame, wherever it chooses to put its own senders.
    QProcess receiver;
    receiver.start(QCoreApplication::applicationDirPath() + QStringLiteral("/sharereceiveexample"),
                   {QStringLiteral("Quenwick")});
    // The example exits by itself after printing, within 60 seconds.
    QVERIFY(receiver.waitForFinished(60000));
    const QString printed = QString::fromLocal8Bit(receiver.readAllStandardOutput());
    // The receiver names the sender with its size and this process's id.
    QVERIFY2(printed.startsWith(QStringLiteral("Quenwick (4x4, process %1)").arg(::getpid())), qPrintable(printed));
    // The top-left pixel of the row-numbered frame is in row 0, so all four channels hold 1.
    QVERIFY2(printed.contains(QStringLiteral("4x4, top left 1 1 1 1")), qPrintable(printed));

    // Released, nothing of it stays.
    sender.release();
    QCOMPARE(senderNames(), QStringList());
    // Nothing of the sender is left in the cache folder, not even the table.
    QCOMPARE(ownerAndMode(ShareDirectory::tablePath(folder)).first, -1);
}

void TestTextureShare::frameLargerThanAllowedIsRefused_data()
{
    QTest::addColumn<quint32>("side");
    QTest::addColumn<bool>("segmentHoldsIt");
    QTest::addColumn<quint64>("allowed");
    QTest::addColumn<bool>("received");
    // allowed counts bytes: an 8 x 8 RGBA frame is 256 bytes, exactly the limit.
    QTest::newRow("as large as allowed") << 8u << true << quint64(8 * 8 * 4) << true;
    // 255 allowed bytes is one short of the same frame.
    QTest::newRow("a byte larger than allowed") << 8u << true << quint64(8 * 8 * 4 - 1) << false;
    // The largest side, as a header claims it over a segment of a few bytes.
    QTest::newRow("claimed, largest side") << share::kMaxSide << false << (quint64(1) << 29) << false;
}

void TestTextureShare::frameLargerThanAllowedIsRefused()
{
    QFETCH(quint32, side);
    QFETCH(bool, segmentHoldsIt);
    QFETCH(quint64, allowed);
    QFETCH(bool, received);
    ShareSender sender;
    QVERIFY(sender.create("Large", segmentHoldsIt ? side : 4, segmentHoldsIt ? side : 4));
    if (segmentHoldsIt) {
        // The stride is packed, four bytes per pixel.
        QVERIFY(sender.sendPixels(rowNumbered(int(side), int(side)).data(), side * 4));
    } else {
        QVERIFY(sender.sendPixels(rowNumbered(4, 4).data(), 16));
        share::SenderInfo info;
        QVERIFY(ShareDirectory::findSender("Large", info));
        RawFile segment(ShareDirectory::segmentPath(info.generation));
        QVERIFY(segment.bytes());
        auto *header = reinterpret_cast<share::SegmentHeader *>(segment.bytes());
        // The claim is written after the real frame, so only the header's width, height and stride
        // change.
        header->width = header->height = side;
        header->stride = side * 4;
    }
    ShareReceiver receiver;
    // Set before open and receive; frames over this many bytes are refused.
    receiver.setMaximumBytes(allowed);
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::vector<std::uint8_t> pixels;
    QVERIFY(receiver.open("Large", w, h));
    QCOMPARE(receiver.receivePixels(pixels, w, h), received);
    // A refusal for size reports TooLarge, even when the claimed frame does not fit the segment.
    QCOMPARE(receiver.problem(), received ? share::ShareProblem::None : share::ShareProblem::TooLarge);
    if (received) {
        QCOMPARE(pixels, rowNumbered(int(side), int(side)));
        return;
    }
    QVERIFY(pixels.empty());
    QCOMPARE(receiver.claimedWidth(), side);
    // The header's claim stays readable after the refusal, for telling what was refused.
    QCOMPARE(receiver.claimedHeight(), side);
}

void TestTextureShare::stoppedCopyBringsNoFrame()
{
    ShareSender sender;
    QVERIFY(sender.create("Stopped", 4, 4));
    QVERIFY(sender.sendPixels(rowNumbered(4, 4).data(), 16));
    ShareReceiver receiver;
    std::atomic<bool> stop{true};
    // The receiver checks this flag; set to true, it stops the copy.
    receiver.setStop(&stop);
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::vector<std::uint8_t> pixels;
    QVERIFY(receiver.open("Stopped", w, h));
    // Nobody wants the frame: nothing is copied, not even the room for it.
    QVERIFY(!receiver.receiveNewPixels(pixels, w, h));
    QVERIFY(pixels.empty());
    // Wanted again, the same frame comes whole.
    stop = false;
    // The stopped copy did not count as taken, so the same frame is new and arrives in full.
    QVERIFY(receiver.receiveNewPixels(pixels, w, h));
    QCOMPARE(pixels, rowNumbered(4, 4));
}

QUENWICK_TEST_MAIN(TestTextureShare)
#include "tst_textureshare.moc"
