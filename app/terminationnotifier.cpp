#include "terminationnotifier.h"

#include <QDebug>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// [0] written by the handler, [1] read in the event loop.
int signalSockets[2] = {-1, -1};

const int HandledSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int signalNumber)
{
    // Only async-signal-safe calls here.
    const char byte = char(signalNumber);
    const ssize_t written = ::write(signalSockets[0], &byte, 1);
    (void)written;
}

void setHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : HandledSignals)
        sigaction(signalNumber, &action, nullptr);
}

} // namespace

void TerminationNotifier::catchSignals()
{
    if (signalSockets[0] >= 0)
        return;
    // Non-blocking, so that the handler never waits, however many signals come.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0) {
        signalSockets[0] = signalSockets[1] = -1;
        qWarning() << "Couldn't watch for termination signals";
        return;
    }
    setHandler(onSignal);
}

TerminationNotifier::TerminationNotifier(QObject *parent)
    : QObject(parent)
{
    catchSignals();
    if (signalSockets[1] < 0)
        return;
    // A signal caught before now waits in the socket and is reported once
    // the event loop runs.
    mNotifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &TerminationNotifier::onReadable);
}

TerminationNotifier::~TerminationNotifier()
{
    if (!mNotifier)
        return;
    setHandler(SIG_IGN);
    delete mNotifier;
    for (int &socket : signalSockets) {
        ::close(socket);
        socket = -1;
    }
}

void TerminationNotifier::onReadable()
{
    char byte = 0;
    if (::read(signalSockets[1], &byte, 1) == 1)
        emit terminationRequested(int(byte));
}
