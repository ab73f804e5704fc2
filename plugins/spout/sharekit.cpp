#include "sharekit.h"

#include "sharethreads.h"
#include "textureshare.h"

#include "interfaces/interfaceapp.h"
#include "interfaces/interfacetexture.h"

#include <QCoreApplication>
#include <QList>
#include <QLocale>
#include <QOpenGLContext>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// What one upload on the OpenGL thread brings up at the most, and the pause
// between two.
constexpr std::size_t kUploadBandBytes = 4 << 20;
constexpr std::chrono::milliseconds kUploadBandPause(1);

std::function<std::unique_ptr<ShareKit>()> &factory()
{
    static std::function<std::unique_ptr<ShareKit>()> made;
    return made;
}

// The folders the sharing layer makes, for the user's eyes.
QString folderList()
{
    QStringList folders;
    for (const std::string &folder : share::ShareDirectory::madeFolders())
        folders << QString::fromStdString(folder);
    return folders.join(QStringLiteral(", "));
}

QString text(const char *words)
{
    return QCoreApplication::translate("ShareKit", words);
}

// What the user is told of something at a file's name that is no file.
QString notAFile(const std::string &path)
{
    return text("%1 is not a regular file (a named pipe or a device stands there). Removing it lets sharing work "
                "again.")
        .arg(QString::fromStdString(path));
}

} // namespace

struct ShareKit::Publishing
{
    enum class Phase
    {
        // No attempt, or the last one failed.
        Idle,
        Making,
        Made,
    };

    // Guards the fields below, never held while the sender is worked on.
    std::mutex mutex;
    Phase phase = Phase::Idle;
    share::ShareProblem problem = share::ShareProblem::None;
    // errno after the last attempt that failed.
    int error = 0;
    // Let go while it was being made: released once made.
    bool released = false;
    // Touched by the publishing thread while making and releasing, by the
    // drawing thread while made.
    share::ShareSender sender;
};

struct ShareKit::Receiving
{
    enum State
    {
        // Nothing copied since the last frame was taken.
        Idle,
        // A copy under way on the receiving thread.
        Copying,
        // The copy going up into the texture not shown on the OpenGL
        // thread, which makes that texture the receiving thread's.
        Uploading,
        // A copy done, to be taken by the drawing thread.
        Copied,
        // Let go by the drawing thread; during an upload the receiving
        // thread deletes the texture it filled.
        Released,
    };

    // Who may touch the fields below: the receiving thread while Copying
    // or Uploading, else the drawing thread; the texture not shown, the
    // receiving thread only while Uploading.
    std::atomic<int> state{Idle};
    // Set once the receiver is let go: a copy under way stops, as nobody
    // takes its frame (the program may be quitting).
    std::atomic<bool> dropped{false};
    share::ShareReceiver receiver;
    // The last copy: whether it brought a frame, and why not.
    bool copied = false;
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    share::ShareProblem problem = share::ShareProblem::None;
    std::uint32_t claimedWidth = 0;
    std::uint32_t claimedHeight = 0;
    // Whether the copied frame is up in the texture not shown already.
    bool uploaded = false;
    // The texture shown is the drawing thread's alone; the other one takes
    // the next frame.
    share::ShareTexture textures[2];
    int shown = 0;
    // Set before the first copy: the program's OpenGL thread, if any.
    std::function<bool(const std::function<void()> &)> openGLThread;
    // The drawing thread's alone.
    QByteArray name;
    QString problemText;
};

ShareKit::ShareKit() = default;

ShareKit::~ShareKit()
{
    releaseSender();
    // The receiver's textures go with the context current, when it is theirs.
    releaseReceiver();
}

std::unique_ptr<ShareKit> ShareKit::make()
{
    return factory() ? factory()() : std::make_unique<ShareKit>();
}

void ShareKit::setFactory(std::function<std::unique_ptr<ShareKit>()> made)
{
    factory() = std::move(made);
}

bool ShareKit::createSender(const QByteArray &name, int width, int height)
{
    if (!mPublishing)
        mPublishing = std::make_shared<Publishing>();
    const std::shared_ptr<Publishing> publishing = mPublishing;
    {
        const std::lock_guard<std::mutex> lock(publishing->mutex);
        if (publishing->phase != Publishing::Phase::Idle)
            return publishing->phase == Publishing::Phase::Made;
        publishing->phase = Publishing::Phase::Making;
    }
    const std::string sender = name.toStdString();
    ShareThreads::publish([publishing, sender, width, height]() {
        // Signs of life reach the directory from this thread too.
        publishing->sender.setBeat([](std::uint64_t generation) {
            ShareThreads::publish([generation]() { share::ShareDirectory::beat(generation); });
        });
        errno = 0;
        const bool made =
            width > 0 && height > 0 && publishing->sender.create(sender, std::uint32_t(width), std::uint32_t(height));
        const int error = errno;
        {
            const std::lock_guard<std::mutex> lock(publishing->mutex);
            if (!publishing->released) {
                publishing->phase = made ? Publishing::Phase::Made : Publishing::Phase::Idle;
                if (!made) {
                    publishing->problem = publishing->sender.problem();
                    publishing->error = error;
                }
                return;
            }
        }
        publishing->sender.release();
    });
    return false;
}

QString ShareKit::senderProblem() const
{
    share::ShareProblem problem = share::ShareProblem::None;
    int error = 0;
    if (mPublishing) {
        const std::lock_guard<std::mutex> lock(mPublishing->mutex);
        problem = mPublishing->problem;
        error = mPublishing->error;
    }
    switch (problem) {
    case share::ShareProblem::None:
        return QString();
    case share::ShareProblem::BadName:
        return text("Not sending: the sender name is empty or longer than 255 bytes.");
    case share::ShareProblem::BadSize:
        return text("Not sending: the output is larger than 16384 pixels a side.");
    case share::ShareProblem::NameTaken:
        return text("Not sending: another program sends under the same name. Trying again until it stops.");
    case share::ShareProblem::Busy:
        return text("Not sending: another program holds the list of senders. Trying again.");
    case share::ShareProblem::DirectoryFull:
        return text("Not sending: the list of senders is full. Trying again.");
    case share::ShareProblem::ForeignDirectory:
        return text("Not sending: the folders for sharing (%1) belong to another user. Setting XDG_RUNTIME_DIR to a "
                    "folder of your own (mode 0700) shares there.")
            .arg(folderList());
    case share::ShareProblem::NotAFile:
        return text("Not sending: %1").arg(notAFile(share::ShareDirectory::path()));
    case share::ShareProblem::NoSharedMemory:
    case share::ShareProblem::TooLarge:
        break;
    }
    return text("Not sending: shared memory cannot be used (%1).").arg(QString::fromLocal8Bit(std::strerror(error)));
}

void ShareKit::releaseSender()
{
    if (!mPublishing)
        return;
    const std::shared_ptr<Publishing> publishing = std::move(mPublishing);
    {
        const std::lock_guard<std::mutex> lock(publishing->mutex);
        if (publishing->phase == Publishing::Phase::Making) {
            publishing->released = true;
            return;
        }
        if (publishing->phase == Publishing::Phase::Idle)
            return;
    }
    // Its OpenGL objects go with this thread's context; the rest on the publishing thread.
    publishing->sender.releaseOpenGl();
    ShareThreads::publish([publishing]() { publishing->sender.release(); });
}

bool ShareKit::sendTexture(unsigned texture, unsigned target, int width, int height, bool invert)
{
    if (!mPublishing || width <= 0 || height <= 0)
        return false;
    {
        const std::lock_guard<std::mutex> lock(mPublishing->mutex);
        if (mPublishing->phase != Publishing::Phase::Made)
            return false;
    }
    return mPublishing->sender.sendTexture(texture, target, std::uint32_t(width), std::uint32_t(height), invert);
}

int ShareKit::senderCount()
{
    mSenderNames.clear();
    share::ShareProblem problem = share::ShareProblem::None;
    std::string where;
    for (const share::SenderInfo &info : share::ShareDirectory::senders(&problem, &where))
        mSenderNames << QByteArray::fromStdString(info.name);
    switch (problem) {
    case share::ShareProblem::NotAFile:
        mListProblem = text("Senders cannot be listed: %1").arg(notAFile(where));
        break;
    case share::ShareProblem::ForeignDirectory:
        mListProblem = text("Senders cannot be listed: the folders for sharing (%1) belong to another user.")
                           .arg(where.empty() ? folderList() : QString::fromStdString(where));
        break;
    default:
        mListProblem.clear();
    }
    return mSenderNames.size();
}

bool ShareKit::senderName(int index, QByteArray &name)
{
    if (index < 0 || index >= mSenderNames.size())
        return false;
    name = mSenderNames.at(index);
    return true;
}

QString ShareKit::listProblem() const
{
    return mListProblem;
}

qint64 ShareKit::receiveBudget()
{
    return MediaMemoryBudget;
}

bool ShareKit::openReceiver(const QByteArray &name, int &width, int &height)
{
    releaseReceiver();
    mReceiving = std::make_shared<Receiving>();
    mReceiving->name = name;
    mReceiving->receiver.setStop(&mReceiving->dropped);
    // The copy and the two textures each take the frame's bytes.
    mReceiving->receiver.setMaximumBytes(std::uint64_t(receiveBudget() / 3));
    if (const InterfaceApp *app = qobject_cast<InterfaceApp *>(QCoreApplication::instance()))
        mReceiving->openGLThread = app->openGLThread();
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    if (!mReceiving->receiver.open(name.toStdString(), w, h))
        return false;
    width = int(w);
    height = int(h);
    return true;
}

bool ShareKit::receiveTexture(int &width, int &height)
{
    if (!mReceiving || !QOpenGLContext::currentContext())
        return false;
    const std::shared_ptr<Receiving> receiving = mReceiving;
    Receiving &r = *receiving;
    const int state = r.state.load(std::memory_order_acquire);
    if (state == Receiving::Copying || state == Receiving::Uploading)
        return false;
    const bool taken = state == Receiving::Copied && r.copied;
    if (taken) {
        // Without the OpenGL thread the frame goes up here.
        if (!r.uploaded)
            r.textures[1 - r.shown].upload(r.pixels.data(), r.width, r.height);
        r.shown = 1 - r.shown;
    }
    if (state == Receiving::Copied)
        r.problemText = problemText(r);
    // The size shown is read before the next copy starts, which writes the
    // copy's fields and fills the other texture.
    const share::ShareTexture &shown = r.textures[r.shown];
    const int shownWidth = int(shown.width());
    const int shownHeight = int(shown.height());
    r.state.store(Receiving::Copying, std::memory_order_relaxed);
    ShareThreads::receive([receiving]() { copyNextFrame(*receiving); });
    if (!taken)
        return false;
    width = shownWidth;
    height = shownHeight;
    return true;
}

void ShareKit::copyNextFrame(Receiving &r)
{
    r.copied = r.receiver.receiveNewPixels(r.pixels, r.width, r.height);
    r.problem = r.receiver.problem();
    r.claimedWidth = r.receiver.claimedWidth();
    r.claimedHeight = r.receiver.claimedHeight();
    // Up into the texture not shown on the OpenGL thread, so the drawing
    // thread only swaps the two.
    bool began = false;
    r.uploaded = r.copied && uploadAhead(r, began);
    int state = began ? Receiving::Uploading : Receiving::Copying;
    if (r.state.compare_exchange_strong(state, Receiving::Copied, std::memory_order_acq_rel))
        return;
    // Let go meanwhile: the texture not shown, when this thread began to
    // fill it, is deleted from here; else the drawing thread deleted it.
    share::ShareTexture &next = r.textures[1 - r.shown];
    if (began && next.name() != 0 && r.openGLThread)
        r.openGLThread([&next]() { next.release(); });
}

bool ShareKit::uploadAhead(Receiving &r, bool &began)
{
    share::ShareTexture &next = r.textures[1 - r.shown];
    // A band at a time, with a pause between bands: the driver may hold a
    // lock of the whole share group while a band goes up (Mesa does), and
    // a drawing thread that asks for it meanwhile then waits for one band,
    // not for the whole frame.
    const std::uint32_t bandRows =
        std::uint32_t(std::max<std::size_t>(1, kUploadBandBytes / (std::size_t(r.width) * 4)));
    for (std::uint32_t row = 0; row < r.height; row += bandRows) {
        // Nobody takes the frame of a receiver let go.
        if (r.dropped)
            return false;
        if (row > 0)
            std::this_thread::sleep_for(kUploadBandPause);
        const std::uint32_t rows = std::min(bandRows, r.height - row);
        // The texture not shown becomes this thread's at its first band on
        // the OpenGL thread, unless the receiver was let go before.
        const auto band = [&r, &next, &began, row, rows]() {
            int copying = Receiving::Copying;
            began = began || r.state.compare_exchange_strong(copying, Receiving::Uploading, std::memory_order_acq_rel);
            if (began)
                next.uploadRows(r.pixels.data(), r.width, r.height, row, rows);
        };
        if (!r.openGLThread || !r.openGLThread(band) || !began)
            return false;
    }
    return true;
}

QString ShareKit::problemText(const Receiving &receiving)
{
    const QString name = QString::fromLatin1(receiving.name);
    switch (receiving.problem) {
    case share::ShareProblem::NotAFile:
        return text("Not receiving \"%1\": its pictures are not in a regular file (a named pipe or a device stands in "
                    "their place).")
            .arg(name);
    case share::ShareProblem::TooLarge: {
        const QLocale locale;
        const qint64 bytes = qint64(receiving.claimedWidth) * receiving.claimedHeight * 4 * 3;
        return text("Not receiving \"%1\": its pictures of %2 x %3 would take %4 of memory, more than the %5 one "
                    "picture may take.")
            .arg(name)
            .arg(receiving.claimedWidth)
            .arg(receiving.claimedHeight)
            .arg(locale.formattedDataSize(bytes), locale.formattedDataSize(receiveBudget()));
    }
    default:
        return QString();
    }
}

QString ShareKit::receiveProblem() const
{
    return mReceiving ? mReceiving->problemText : QString();
}

void ShareKit::bindSharedTexture()
{
    if (mReceiving)
        mReceiving->textures[mReceiving->shown].bind();
}

void ShareKit::unbindSharedTexture()
{
    if (mReceiving)
        mReceiving->textures[mReceiving->shown].unbind();
}

void ShareKit::releaseReceiver()
{
    if (!mReceiving)
        return;
    Receiving &r = *mReceiving;
    r.textures[r.shown].release();
    // A copy under way stops on the receiving thread, which then lets the
    // rest go; during its upload it deletes the texture it filled, on the
    // OpenGL thread. Else (no OpenGL thread, or before the upload) that
    // texture is this thread's.
    r.dropped = true;
    if (r.state.exchange(Receiving::Released, std::memory_order_acq_rel) != Receiving::Uploading)
        r.textures[1 - r.shown].release();
    mReceiving.reset();
}
