#ifndef FILEANSWER_H
#define FILEANSWER_H

#include "app/pooltasks.h"

#include <QObject>
#include <QPointer>

#include <functional>

// Carries one answer of the file service from a file thread back to the
// thread of the object that asked, exactly once: never after that object
// went, once the program quits, or after the asker's patience ran out (then
// `late` ran instead). It deletes itself once the file thread is done with it.
class FileAnswer : public QObject
{
    Q_OBJECT

public:
    // Made on the asking thread.
    FileAnswer(QObject *context, int patienceMs, std::function<void()> late);

    // From the file thread, once: answer runs on the asking thread, if it is
    // still wanted there; nullptr when the work was skipped.
    void deliver(std::function<void()> answer);

private:
    void decide(const std::function<void()> &then);

    QPointer<QObject> mContext;
    bool mDecided = false;
};

#endif // FILEANSWER_H
