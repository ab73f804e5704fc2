/*
 * Serves one HTTP client on a loopback port the system picks. It answers the first request with a
 * head promising 1000000000000 bytes, then sends 64 KiB blocks until the client goes or the object
 * dies. The constructor starts a thread that runs serve. The destructor sets the stop flag, shuts
 * both sockets down to wake that thread, joins it, and only then closes the sockets.
 */
#include "endlesswebserver.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

EndlessWebServer::EndlessWebServer()
{
    mListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed port asks the system for a free one, which getsockname reads back. On any failure
    // the listener becomes -1 and no thread starts, so address gives an empty URL.
    if (mListener < 0 || ::bind(mListener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(mListener, 1) != 0
        || ::getsockname(mListener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (mListener >= 0)
            ::close(mListener);
        mListener = -1;
        return;
    }
    mPort = ntohs(address.sin_port);
    mThread = std::thread([this]() { serve(); });
}

EndlessWebServer::~EndlessWebServer()
{
    mStopping = true;
    // Shutting the sockets down wakes the thread from accept or send.
    if (mListener >= 0)
        ::shutdown(mListener, SHUT_RDWR);
    // The descriptor is read once, so the socket shut down is the one closed after the join.
    const int client = mClient;
    if (client >= 0)
        ::shutdown(client, SHUT_RDWR);
    if (mThread.joinable())
        mThread.join();
    if (client >= 0)
        ::close(client);
    if (mListener >= 0)
        ::close(mListener);
}

QUrl EndlessWebServer::address() const
{
    return mListener < 0 ? QUrl() : QUrl(QStringLiteral("http://127.0.0.1:%1/endless").arg(mPort));
}

void EndlessWebServer::serve()
{
    // The client's socket is closed by the destructor, after this thread.
    const int client = ::accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    mClient = client;
    // The request ends with an empty line.
    QByteArray request;
    char buffer[4096];
    // Reading stops at the blank line, end of stream or stop. The head is sent even without a
    // whole request.
    while (!mStopping && !request.contains("\r\n\r\n")) {
        const ssize_t read = ::recv(client, buffer, sizeof buffer, 0);
        if (read <= 0)
            break;
        request.append(buffer, int(read));
    }
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                            "Content-Length: 1000000000000\r\nConnection: close\r\n\r\n";
    bool open = ::send(client, head.constData(), size_t(head.size()), MSG_NOSIGNAL) == head.size();
    const QByteArray chunk(64 * 1024, 'x');
    // mSent counts the bytes of each successful send; a send giving zero or less ends the loop.
    while (open && !mStopping) {
        const ssize_t written = ::send(client, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL);
        open = written > 0;
        if (open)
            mSent += written;
    }
}
