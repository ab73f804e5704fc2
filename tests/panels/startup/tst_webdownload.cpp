#include "app/app.h"
#include "panels/startup/webdownload.h"
#include "testenvironment.h"
#include "web/networklibraries.h"

#include <QProcess>

// Downloads load the network module at the first download, and with it Qt
// Network: until then the process maps nothing of the network. This test
// links no Qt Network itself; its web server runs in a helper process on
// 127.0.0.1.
class TestWebDownload : public QObject
{
    Q_OBJECT

private slots:
    void firstDownloadMapsTheNetwork();
};

void TestWebDownload::firstDownloadMapsTheNetwork()
{
    QProcess server;
    server.start(QStringLiteral(WEB_SERVER_HELPER), {"/news.txt", "The news"});
    QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 30000);
    const QUrl site(QString::fromUtf8(server.readLine()).trimmed());
    QCOMPARE(site.host(), QString("127.0.0.1"));
    QCOMPARE(mappedNetworkLibraries(), QStringList());

    // An address that is refused loads nothing.
    WebDownload refused(QUrl("file:///etc/hostname"), 1024);
    QSignalSpy refusedFinished(&refused, &WebDownload::finished);
    QVERIFY(refusedFinished.wait(30000));
    QCOMPARE(refused.errorString(), QString("file:///etc/hostname is not a web address."));
    QCOMPARE(mappedNetworkLibraries(), QStringList());

    WebDownload download(site.resolved(QUrl("/news.txt")), 1024);
    QSignalSpy finished(&download, &WebDownload::finished);
    QVERIFY(finished.wait(30000));
    QVERIFY2(download.succeeded(), qPrintable(download.errorString()));
    QCOMPARE(download.body(), QByteArray("The news"));
    const QStringList mapped = mappedNetworkLibraries();
    for (const char *library : {"libquenwicknetwork", "libQt5Network", "libgssapi_krb5"})
        QVERIFY2(mapped.contains(library), qPrintable(mapped.join(' ')));
    QCOMPARE(finished.count(), 1);

    server.kill();
    QVERIFY(server.waitForFinished(30000));
}

QUENWICK_TEST_MAIN(TestWebDownload)
#include "tst_webdownload.moc"
