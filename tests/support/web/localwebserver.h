#ifndef LOCALWEBSERVER_H
#define LOCALWEBSERVER_H

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

// A small HTTP server on 127.0.0.1 for tests, on a port of its own: answers
// each GET with what was set for its path (404 for any other path) and
// closes the connection; records the paths asked for. Tests need not link
// Qt Network for it.
class LocalWebServer : public QObject
{
    Q_OBJECT

public:
    LocalWebServer();

    // http://127.0.0.1:<port>
    QUrl address() const;
    bool isListening() const;

    void serve(const QString &path, const QByteArray &body, int status = 200);
    // Answers with a redirect to the location.
    void redirect(const QString &path, const QByteArray &location);
    // Takes the request and never answers it.
    void hold(const QString &path);

    const QStringList &requests() const { return mRequests; }

private:
    struct Answer
    {
        int status = 404;
        QByteArray body;
        QByteArray location;
        bool silent = false;
    };

    void answer(QTcpSocket *socket);

    QTcpServer *mServer;
    QHash<QString, Answer> mAnswers;
    QStringList mRequests;
};

#endif // LOCALWEBSERVER_H
