#ifndef FILESERVICE_H
#define FILESERVICE_H

#include "app/files/fileanswer.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The one way the program touches a user's files: opening, looking at,
// listing, reading, hashing, decoding, writing and closing them, and the look
// at a folder before a file dialog opens there. The work runs on the file
// threads, never on the thread that asks, so a file on a share that stopped
// answering holds up neither the window nor the quit.
//
// - An answer comes back exactly once, on the thread of the object that
//   asked, and never after that object went or once the program quits; an
//   ask with a patience bound gets either its answer or its `late`, never
//   both.
// - Each folder has a queue of its own: while a task of a folder is held
//   (waiting on a file that does not answer), no other task of that folder
//   starts, so a dead share holds a thread of its folders' queues and never
//   work on other folders. Tasks of a folder run side by side otherwise.
// - What the user asked for (a pick, a picture, a dialog's folder) goes
//   before background work (looks and hashes of library entries), which
//   leaves a thread free for it, and starts beside background work of its
//   folder under way. The newest ask goes first, and asks on folders beside
//   one found dead (most likely on the same share) last: an ask on a folder
//   that answers waits for the next thread free, not for the pool to find
//   the many asks before it held. Background looks yield to the output once
//   they compute (PoolTasks::Share::Yielding), so that the output keeps its
//   rate beside them; closes do not, as the end of the program waits for them.
// - Work nobody waits for (run(): a close, a removal) and the user's asks on
//   folders that answer get a thread however many tasks are held, up to
//   PoolTasks::heldLimit(). Near it, a folder beside a held one (on the same
//   dead share, most likely) waits until threads come free, so that the
//   threads left serve folders that answer.
class FileService
{
public:
    enum class Urgency
    {
        Background,
        User
    };

    // How long a dialog waits for the look at its folder.
    static constexpr int FolderPatienceMs = 5000;

    // Runs work on the queue of path's folder and gives its result to answer
    // on context's thread; late instead, when patienceMs (>= 0) passes first.
    // wanted, when given, is asked on the file thread just before the work
    // begins, and by PoolTasks::stopping() while it runs: work no longer
    // wanted is skipped or stops, and is not answered.
    template<typename T>
    static void ask(QObject *context, const QString &path, Urgency urgency, std::function<T()> work,
                    std::function<void(const T &)> answer, int patienceMs = -1, std::function<void()> late = nullptr,
                    std::function<bool()> wanted = nullptr)
    {
        auto *reply = new FileAnswer(context, patienceMs, std::move(late));
        queue(path, urgency, [reply, work = std::move(work), answer = std::move(answer), wanted = std::move(wanted)]() {
            if (!PoolTasks::closing() && (!wanted || wanted())) {
                // Work that reads step by step stops once no longer wanted.
                const std::function<bool()> cancelled = [&wanted]() { return wanted && !wanted(); };
                const PoolTasks::Running running(cancelled);
                const T result = work();
                reply->deliver([answer, result]() { answer(result); });
            } else {
                reply->deliver(nullptr);
            }
        });
    }

    // Work on path whose end nobody waits for: a close, a removal.
    static void run(const QString &path, Urgency urgency, std::function<void()> work);

    // The first of the candidates that is a folder, as an absolute path,
    // else the home folder: the look before a dialog opens, on a file thread.
    static QString firstFolder(const QStringList &candidates);

    // The tasks queued behind a held task or the background limit, not yet
    // given to a thread.
    static int queued();

private:
    // release: work that frees what a file holds (run()), which starts even
    // when many tasks are held.
    static void queue(const QString &path, Urgency urgency, std::function<void()> task, bool release = false);
};

#endif // FILESERVICE_H
