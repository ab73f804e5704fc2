#ifndef WEBDOWNLOAD_H
#define WEBDOWNLOAD_H

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// One GET of a web address in the safe forms: http and https only, no
// redirect to a less safe scheme, a time limit on the whole transfer and a
// cap on the body's size. finished() comes once, after a refusal too (then
// from the event loop); the body counts only with a success status.
class WebDownload : public QObject
{
    Q_OBJECT

public:
    WebDownload(QNetworkAccessManager *manager, const QUrl &address, qint64 maximumBytes, QObject *parent = nullptr);
    ~WebDownload() override;

    // Whether an address may be fetched or opened: http and https only.
    static bool isWebAddress(const QUrl &address);
    // Opens a web address with the desktop's browser; any other is refused
    // with a warning in the log.
    static bool openInBrowser(const QUrl &address);
    // The time limit of the downloads started later.
    static void setTimeout(int milliseconds);

    const QUrl &address() const { return mAddress; }
    bool succeeded() const { return mDone && mError.isEmpty(); }
    // What went wrong, for the user; empty after a success.
    const QString &errorString() const { return mError; }
    // The whole body, once succeeded.
    const QByteArray &body() const { return mBody; }

signals:
    void finished();

private slots:
    void readBody();
    void replyFinished();

private:
    void finish(const QString &error);

    QUrl mAddress;
    QPointer<QNetworkReply> mReply;
    QByteArray mBody;
    qint64 mMaximumBytes;
    QTimer mTimeout;
    QString mError;
    bool mDone = false;
};

#endif // WEBDOWNLOAD_H
