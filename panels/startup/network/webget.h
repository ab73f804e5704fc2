#ifndef WEBGET_H
#define WEBGET_H

#include <QByteArray>
#include <QObject>
#include <QPointer>

class QNetworkReply;
class QUrl;

// One GET for WebDownload, through the process's one network access manager:
// no redirect to a less safe scheme, Qt's transfer timeout, and a cap on the
// body's size that Qt's own reading stops at. finished() comes once; the
// transfer ends when the object goes.
class WebGet : public QObject
{
    Q_OBJECT

public:
    WebGet(const QUrl &address, qint64 maximumBytes, int timeoutMilliseconds, QObject *parent);
    ~WebGet() override;

signals:
    // An empty error and the whole body after a success status; else what
    // went wrong, for the user, and no body.
    void finished(const QString &error, const QByteArray &body);

private:
    void readBody();
    void replyFinished();
    void finish(const QString &error);
    // Ends the transfer without a word.
    void stop();

    QPointer<QNetworkReply> mReply;
    QByteArray mBody;
    qint64 mMaximumBytes;
};

#endif // WEBGET_H
