#ifndef WEBDOWNLOAD_H
#define WEBDOWNLOAD_H

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

// One GET of a web address in the safe forms: http and https only, no
// redirect to a less safe scheme, a time limit on the whole transfer and a
// cap on the body's size. finished() comes once, after a refusal too (then
// from the event loop); the body counts only with a success status.
// Everything that uses Qt Network lives in the network module
// (libquenwicknetwork.so beside the program), loaded at the first download:
// Qt Network brings OpenSSL, Kerberos and Qt's bearer plug-ins, which the
// program would otherwise map at every start. Downloads run on the GUI thread.
class WebDownload : public QObject
{
    Q_OBJECT

public:
    WebDownload(const QUrl &address, qint64 maximumBytes, QObject *parent = nullptr);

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
    // The network module's transfer has ended.
    void getFinished(const QString &error, const QByteArray &body);

private:
    void finish(const QString &error);

    QUrl mAddress;
    // The network module's transfer (its WebGet), while it runs.
    QPointer<QObject> mGet;
    QByteArray mBody;
    QTimer mTimeout;
    QString mError;
    bool mDone = false;
};

#endif // WEBDOWNLOAD_H
