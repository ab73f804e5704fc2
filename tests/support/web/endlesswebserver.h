#ifndef ENDLESSWEBSERVER_H
#define ENDLESSWEBSERVER_H

#include <QUrl>

#include <atomic>
#include <thread>

// An HTTP server on 127.0.0.1, on a thread of its own so that it sends while
// the test's thread is busy: answers the first GET with status 200 and a body
// that never ends, sent as fast as the client takes it, until the client
// goes or the server is destroyed. Counts the body's bytes sent.
class EndlessWebServer
{
public:
    EndlessWebServer();
    ~EndlessWebServer();
    EndlessWebServer(const EndlessWebServer &) = delete;
    EndlessWebServer &operator=(const EndlessWebServer &) = delete;

    // http://127.0.0.1:<port>/endless; invalid when no socket could be made.
    QUrl address() const;
    qint64 sent() const { return mSent; }

private:
    void serve();

    int mListener = -1;
    std::atomic<int> mClient{-1};
    std::atomic<bool> mStopping{false};
    std::atomic<qint64> mSent{0};
    quint16 mPort = 0;
    std::thread mThread;
};

#endif // ENDLESSWEBSERVER_H
