/*
 * Fetches one web address through a network library loaded at run time and reports the result once
 * through finished(). The constructor refuses a non-web address or a missing library by queuing
 * finish with the error. Otherwise it starts the library's transfer, whose finished signal leads
 * to getFinished, and a single-shot timer that calls finish when it runs out. finish is guarded by
 * mDone, so whichever of the transfer's end and the timer comes first decides the result. It also
 * stops the timer and schedules the transfer for deletion.
 */
#include "webdownload.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QLibrary>

namespace {

// Shared by every download; setTimeout changes it only for downloads constructed afterwards.
int timeoutMilliseconds = 20000;

using StartWebGet = QObject *(*)(const QUrl &address, qint64 maximumBytes, int timeoutMilliseconds, QObject *parent);

// The network module's entry, or why the module couldn't be loaded.
struct NetworkModule
{
    StartWebGet start = nullptr;
    QString error;
};

// Loaded at the first download; it stays loaded for the rest of the run.
const NetworkModule &networkModule()
{
    // A function-local static: the library is looked up once, even when that fails, so a missing
    // library is not tried again during the run.
    static const NetworkModule loaded = []() {
        QLibrary module(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quenwicknetwork")));
        NetworkModule entry;
        entry.start = reinterpret_cast<StartWebGet>(module.resolve("quenwickStartWebGet"));
        if (!entry.start) {
            entry.error = module.errorString();
            qWarning().noquote() << "Couldn't load the network module:" << entry.error;
        }
        return entry;
    }();
    return loaded;
}

} // namespace

WebDownload::WebDownload(const QUrl &address, qint64 maximumBytes, QObject *parent)
    : QObject(parent)
    , mAddress(address)
{
    if (!isWebAddress(address))
        mError = tr("%1 is not a web address.").arg(address.toDisplayString());
    else if (!networkModule().start)
        mError = tr("Couldn't load the network module: %1").arg(networkModule().error);
    if (!mError.isEmpty()) {
        // Queued so that finished() comes after the caller has had the chance to connect to it.
        QMetaObject::invokeMethod(
            this, [this]() { finish(mError); }, Qt::QueuedConnection);
        return;
    }
    mGet = networkModule().start(address, maximumBytes, timeoutMilliseconds, this);
    // A string-based connect, since the transfer is known here only as a QObject.
    connect(mGet, SIGNAL(finished(QString, QByteArray)), this, SLOT(getFinished(QString, QByteArray)));
    // The transfer timeout only counts silence; a server sending a byte now
    // and then is stopped here.
    mTimeout.setSingleShot(true);
    connect(&mTimeout, &QTimer::timeout, this, [this]() { finish(tr("The server did not answer in time.")); });
    mTimeout.start(timeoutMilliseconds);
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

void WebDownload::getFinished(const QString &error, const QByteArray &body)
{
    mBody = body;
    finish(error);
}

void WebDownload::finish(const QString &error)
{
    // Later calls, such as the timer firing after the transfer has ended, are ignored.
    if (mDone)
        return;
    mDone = true;
    mError = error;
    mTimeout.stop();
    // A failed or timed-out transfer leaves no partial body.
    if (!error.isEmpty())
        mBody.clear();
    // Ending the module's transfer aborts its reply; it may be the sender.
    if (mGet) {
        // Disconnecting first keeps a late signal from the transfer away from this object.
        mGet->disconnect(this);
        mGet->deleteLater();
    }
    emit finished();
}
