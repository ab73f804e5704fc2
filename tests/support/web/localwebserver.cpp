/*
 * Serves canned HTTP replies on a free loopback port from Qt's event loop. The server hands each
 * new connection to a socket owned by this object, and answer() runs whenever bytes arrive on it.
 * answer() waits until the whole request head is buffered, records the path from the request line
 * and replies from the table that serve(), redirect() and hold() fill. It then closes the
 * connection. A path never set gets a default Answer: 404 with an empty body.
 */
#include "localwebserver.h"

#include <QTcpServer>
#include <QTcpSocket>

LocalWebServer::LocalWebServer()
    : mServer(new QTcpServer(this))
{
    // Port 0 is picked by the system. If listening fails, isListening() says so and address()
    // carries port 0.
    mServer->listen(QHostAddress::LocalHost);
    connect(mServer, &QTcpServer::newConnection, this, [this]() {
        // One newConnection signal can stand for several queued connections, so the loop drains
        // them all.
        while (QTcpSocket *socket = mServer->nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { answer(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool LocalWebServer::isListening() const
{
    return mServer->isListening();
}

QUrl LocalWebServer::address() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(mServer->serverPort()));
}

void LocalWebServer::serve(const QString &path, const QByteArray &body, int status)
{
    // operator[] keeps whatever an earlier redirect() or hold() set on the path. Calling
    // redirect() and then serve() sends serve()'s status and body with the Location header still
    // on.
    Answer &answer = mAnswers[path];
    answer.status = status;
    answer.body = body;
}

void LocalWebServer::redirect(const QString &path, const QByteArray &location)
{
    Answer &answer = mAnswers[path];
    answer.status = 302;
    answer.location = location;
}

void LocalWebServer::hold(const QString &path)
{
    mAnswers[path].silent = true;
}

void LocalWebServer::answer(QTcpSocket *socket)
{
    // The whole request head first; a GET has no body.
    if (!socket->peek(64 * 1024).contains("\r\n\r\n"))
        return;
    // "GET /a?b HTTP/1.1" splits into three parts, and the path is "/a?b": the query stays part of
    // the key.
    const QList<QByteArray> requestLine = socket->readLine().trimmed().split(' ');
    socket->readAll();
    const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine.at(1)) : QString();
    mRequests << path;
    // value() copies the entry, or yields a default 404 Answer for an unknown path.
    const Answer answer = mAnswers.value(path);
    // A held request is still recorded, but its socket stays open with no reply.
    if (answer.silent)
        return;
    // The reason phrase is the same for every status.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\n";
    if (!answer.location.isEmpty())
        head += "Location: " + answer.location + "\r\n";
    head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(head + answer.body);
    socket->disconnectFromHost();
}
