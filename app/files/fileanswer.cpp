/*
 * Runs either the answer or the `late` callback on the asking thread, whichever comes first and at
 * most once, and runs neither once the asker is gone or the program is closing.
 */
#include "fileanswer.h"

#include <QTimer>

FileAnswer::FileAnswer(QObject *context, int patienceMs, std::function<void()> late)
    : mContext(context)
{
    if (patienceMs >= 0) {
        QTimer::singleShot(patienceMs, this, [this, late = std::move(late)]() {
            if (late)
                decide(late);
            // This is set even when there is no `late` callback, so an answer that arrives after
            // the patience ran out is still dropped.
            mDecided = true;
        });
    }
}

void FileAnswer::decide(const std::function<void()> &then)
{
    if (mDecided || !mContext || PoolTasks::closing())
        return;
    mDecided = true;
    then();
}

void FileAnswer::deliver(std::function<void()> answer)
{
    QMetaObject::invokeMethod(
        this,
        [this, answer = std::move(answer)]() {
            if (answer)
                decide(answer);
            deleteLater();
        },
        Qt::QueuedConnection);
}
