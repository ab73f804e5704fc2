#ifndef PUBLISHTHREAD_H
#define PUBLISHTHREAD_H

#include <functional>

// The one thread of the process on which the output's sender is made,
// kept alive and released: those steps open the list of senders, try its
// lock and make or remove files, and the thread that draws must never wait
// for any of them. Tasks run one at a time, in the order they were posted;
// the ones left when the plug-in goes run before it is gone, and any posted
// after that run at once.
class PublishThread
{
public:
    static void post(std::function<void()> task);
};

#endif // PUBLISHTHREAD_H
