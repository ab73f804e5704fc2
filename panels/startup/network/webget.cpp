#include "webget.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

namespace {

// The process's one manager, made at the first download on the GUI thread,
// where all downloads run; it goes with the application object.
QNetworkAccessManager *manager()
{
    static QPointer<QNetworkAccessManager> manager;
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

} // namespace

WebGet::WebGet(const QUrl &address, qint64 maximumBytes, int timeoutMilliseconds, QObject *parent)
    : QObject(parent)
    , mMaximumBytes(maximumBytes)
{
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(timeoutMilliseconds);
    mReply = manager()->get(request);
    // Qt's network thread stops reading from the server once one byte past
    // the cap waits unread, however long the GUI thread is busy: the body
    // never takes more memory than the cap allows.
    mReply->setReadBufferSize(maximumBytes + 1);
    connect(mReply, &QNetworkReply::readyRead, this, &WebGet::readBody);
    connect(mReply, &QNetworkReply::finished, this, &WebGet::replyFinished);
}

WebGet::~WebGet()
{
    stop();
}

void WebGet::readBody()
{
    if (mBody.size() + mReply->bytesAvailable() > mMaximumBytes) {
        finish(tr("The answer is larger than %1 bytes.").arg(mMaximumBytes));
        return;
    }
    mBody += mReply->readAll();
}

void WebGet::replyFinished()
{
    if (mReply->error() != QNetworkReply::NoError) {
        finish(mReply->errorString());
        return;
    }
    const int status = mReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) {
        finish(tr("The server answered with status %1.").arg(status));
        return;
    }
    readBody();
    if (mReply)
        finish(QString());
}

void WebGet::stop()
{
    if (!mReply)
        return;
    mReply->disconnect(this);
    mReply->abort();
    mReply->deleteLater();
    mReply = nullptr;
}

// Ends the transfer; the first call tells its outcome.
void WebGet::finish(const QString &error)
{
    if (!mReply)
        return;
    stop();
    if (!error.isEmpty())
        mBody.clear();
    emit finished(error, mBody);
}

// The entry point of the network module, which the panels load at the first
// download.
extern "C" Q_DECL_EXPORT QObject *quenwickStartWebGet(const QUrl &address, qint64 maximumBytes, int timeoutMilliseconds,
                                                      QObject *parent)
{
    return new WebGet(address, maximumBytes, timeoutMilliseconds, parent);
}
