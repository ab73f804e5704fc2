#ifndef SHAREKIT_H
#define SHAREKIT_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// What the plug-in asks of the texture-sharing layer, one object per sender,
// per receiver and per list. Tests put a recording kit in its place through
// setFactory. Every call but the listing needs a current OpenGL context.
class ShareKit
{
public:
    ShareKit();
    virtual ~ShareKit();

    // A kit from the factory: the real layer unless a test replaced it.
    static std::unique_ptr<ShareKit> make();
    // Null restores the real layer.
    static void setFactory(std::function<std::unique_ptr<ShareKit>()> factory);

    // Asks for the sender; true once it is made. It is made on the
    // publishing thread (ShareThreads), so the call never waits: false
    // while that is under way, and after an attempt that failed, when a new
    // one starts.
    virtual bool createSender(const QByteArray &name, int width, int height);
    // Why the last attempt failed, in the user's words; empty before one failed.
    virtual QString senderProblem() const;
    // Lets the sender go; it is released on the publishing thread.
    virtual void releaseSender();
    // The texture's picture, flipped vertically with invert, once the sender is made.
    virtual bool sendTexture(unsigned texture, unsigned target, int width, int height, bool invert);

    // Takes a fresh snapshot of the senders and answers how many it holds.
    virtual int senderCount();
    // The name of sender index of the last snapshot; false past its end.
    virtual bool senderName(int index, QByteArray &name);
    // Why the last snapshot missed a list of senders, in the user's words;
    // empty when it read them all.
    virtual QString listProblem() const;

    // Remembers the name; true with the sender's size when it is running.
    virtual bool openReceiver(const QByteArray &name, int &width, int &height);
    // Shows the sender's newest frame once it has been copied and uploaded;
    // true with its size when a new frame is shown. The copy is made on the
    // receiving thread (ShareThreads) and uploaded on the program's OpenGL
    // thread (here without one) into a second texture, which a later call
    // swaps in: the call never waits for either. A frame that would take
    // more than the memory budget is refused.
    virtual bool receiveTexture(int &width, int &height);
    // Why the sender's frames are not received, in the user's words; empty
    // while nothing was refused.
    virtual QString receiveProblem() const;
    virtual void bindSharedTexture();
    virtual void unbindSharedTexture();
    virtual void releaseReceiver();

    // What one received frame may take in memory, for its copy and its two
    // textures: the budget one texture source may claim.
    static qint64 receiveBudget();

private:
    // The sender and how far its making went, shared with the publishing thread.
    struct Publishing;
    // The receiver and its latest copy, shared with the receiving thread.
    struct Receiving;

    // Why the receiver's last copy brought no frame, in the user's words.
    static QString problemText(const Receiving &receiving);
    // On the receiving thread: copies the sender's newest frame and brings
    // it into the texture not shown, on the program's OpenGL thread.
    static void copyNextFrame(Receiving &receiving);
    // Brings the copied frame into the texture not shown, on the OpenGL
    // thread; false when that thread did not take it all. began: whether
    // the texture became the receiving thread's for it.
    static bool uploadAhead(Receiving &receiving, bool &began);

    std::shared_ptr<Publishing> mPublishing;
    std::shared_ptr<Receiving> mReceiving;
    QList<QByteArray> mSenderNames;
    QString mListProblem;
};

#endif // SHAREKIT_H
