#include "webdownload.h"

#include <QDebug>
#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

int timeoutMilliseconds = 20000;

} // namespace

WebDownload::WebDownload(QNetworkAccessManager *manager, const QUrl &address, qint64 maximumBytes, QObject *parent)
    : QObject(parent)
    , mAddress(address)
    , mMaximumBytes(maximumBytes)
{
    if (!isWebAddress(address)) {
        mError = tr("%1 is not a web address.").arg(address.toDisplayString());
        QMetaObject::invokeMethod(
            this, [this]() { finish(mError); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(timeoutMilliseconds);
    mReply = manager->get(request);
    // Qt's network thread stops reading from the server once one byte past
    // the cap waits unread, however long the GUI thread is busy: the body
    // never takes more memory than the cap allows.
    mReply->setReadBufferSize(maximumBytes + 1);
    connect(mReply, &QNetworkReply::readyRead, this, &WebDownload::readBody);
    connect(mReply, &QNetworkReply::finished, this, &WebDownload::replyFinished);
    // The transfer timeout only counts silence; a server sending a byte now
    // and then is stopped here.
    mTimeout.setSingleShot(true);
    connect(&mTimeout, &QTimer::timeout, this, [this]() { finish(tr("The server did not answer in time.")); });
    mTimeout.start(timeoutMilliseconds);
}

WebDownload::~WebDownload()
{
    if (mReply) {
        mReply->disconnect(this);
        mReply->abort();
        mReply->deleteLater();
    }
}

bool WebDownload::isWebAddress(const QUrl &address)
{
    const QString scheme = address.scheme().toLower();
    return address.isValid() && !address.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool WebDownload::openInBrowser(const QUrl &address)
{
    if (!isWebAddress(address)) {
        qWarning().noquote() << "Not opening" << address.toString() << "- not a web address";
        return false;
    }
    return QDesktopServices::openUrl(address);
}

void WebDownload::setTimeout(int milliseconds)
{
    timeoutMilliseconds = milliseconds;
}

void WebDownload::readBody()
{
    if (mDone)
        return;
    if (mBody.size() + mReply->bytesAvailable() > mMaximumBytes) {
        finish(tr("The answer is larger than %1 bytes.").arg(mMaximumBytes));
        return;
    }
    mBody += mReply->readAll();
}

void WebDownload::replyFinished()
{
    if (mDone)
        return;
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
    finish(QString());
}

void WebDownload::finish(const QString &error)
{
    if (mDone)
        return;
    mDone = true;
    mError = error;
    mTimeout.stop();
    if (!error.isEmpty())
        mBody.clear();
    if (mReply) {
        mReply->disconnect(this);
        mReply->abort();
        mReply->deleteLater();
        mReply = nullptr;
    }
    emit finished();
}
