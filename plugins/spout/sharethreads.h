#ifndef SHARETHREADS_H
#define SHARETHREADS_H

#include <functional>

// The plug-in's two threads of their own, each running its tasks one at a
// time in the order they were posted; posting never waits. The tasks left
// when the plug-in goes run before it is gone, and any posted after that run
// at once.
class ShareThreads
{
public:
    // Where the output's sender is made, kept alive and released: those steps
    // open the list of senders, try its lock and make or remove files, and
    // the thread that draws must never wait for any of them.
    static void publish(std::function<void()> task);
    // Where received frames are copied out of their senders' shared memory:
    // a large frame takes a long while, which the output must not wait for.
    static void receive(std::function<void()> task);
};

#endif // SHARETHREADS_H
