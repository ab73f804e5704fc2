#include "sharekit.h"

#include "textureshare.h"

#include <QCoreApplication>
#include <QList>

#include <cerrno>
#include <cstring>

namespace {

std::function<std::unique_ptr<ShareKit>()> &factory()
{
    static std::function<std::unique_ptr<ShareKit>()> made;
    return made;
}

} // namespace

ShareKit::ShareKit() = default;

ShareKit::~ShareKit() = default;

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
    if (!mSender)
        mSender = std::make_unique<share::ShareSender>();
    errno = 0;
    const bool made =
        width > 0 && height > 0 && mSender->create(name.toStdString(), std::uint32_t(width), std::uint32_t(height));
    mCreateError = made ? 0 : errno;
    return made;
}

QString ShareKit::senderProblem() const
{
    const auto text = [](const char *words) { return QCoreApplication::translate("ShareKit", words); };
    switch (mSender ? mSender->problem() : share::ShareProblem::NoSharedMemory) {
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
        return text("Not sending: the list of senders /dev/shm/%1 belongs to another user.")
            .arg(QString::fromStdString(share::ShareDirectory::name()));
    case share::ShareProblem::NoSharedMemory:
        break;
    }
    return text("Not sending: shared memory cannot be used (%1).")
        .arg(QString::fromLocal8Bit(std::strerror(mCreateError)));
}

void ShareKit::releaseSender()
{
    if (mSender)
        mSender->release();
}

bool ShareKit::sendTexture(unsigned texture, unsigned target, int width, int height, bool invert)
{
    return mSender && width > 0 && height > 0
        && mSender->sendTexture(texture, target, std::uint32_t(width), std::uint32_t(height), invert);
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
