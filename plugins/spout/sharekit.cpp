#include "sharekit.h"

#include "publishthread.h"
#include "textureshare.h"

#include <QCoreApplication>
#include <QList>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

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

ShareKit::ShareKit() = default;

ShareKit::~ShareKit()
{
    releaseSender();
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
    PublishThread::post([publishing, sender, width, height]() {
        // Signs of life reach the directory from this thread too.
        publishing->sender.setBeat([](std::uint64_t generation) {
            PublishThread::post([generation]() { share::ShareDirectory::beat(generation); });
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
    const auto text = [](const char *words) { return QCoreApplication::translate("ShareKit", words); };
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
    case share::ShareProblem::NoSharedMemory:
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
    PublishThread::post([publishing]() { publishing->sender.release(); });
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
    for (const share::SenderInfo &info : share::ShareDirectory::senders())
        mSenderNames << QByteArray::fromStdString(info.name);
    return mSenderNames.size();
}

bool ShareKit::senderName(int index, QByteArray &name)
{
    if (index < 0 || index >= mSenderNames.size())
        return false;
    name = mSenderNames.at(index);
    return true;
}

bool ShareKit::openReceiver(const QByteArray &name, int &width, int &height)
{
    if (!mReceiver)
        mReceiver = std::make_unique<share::ShareReceiver>();
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    if (!mReceiver->open(name.toStdString(), w, h))
        return false;
    width = int(w);
    height = int(h);
    return true;
}

bool ShareKit::receiveTexture(int &width, int &height)
{
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    if (!mReceiver || !mReceiver->receiveTexture(w, h))
        return false;
    width = int(w);
    height = int(h);
    return true;
}

void ShareKit::bindSharedTexture()
{
    if (mReceiver)
        mReceiver->bind();
}

void ShareKit::unbindSharedTexture()
{
    if (mReceiver)
        mReceiver->unbind();
}

void ShareKit::releaseReceiver()
{
    if (mReceiver)
        mReceiver->release();
}
