#include "app/app.h"
#include "dialoganswer.h"
#include "panels/startup/startupdialog.h"
#include "panels/startup/webdownload.h"
#include "testenvironment.h"

// Built into a folder without the network module: a download fails with the
// loader's reason, and the update check tells it in its box.
class TestWebDownloadWithoutModule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void downloadFailsWithTheReason();
    void updateCheckTellsTheReason();
};

void TestWebDownloadWithoutModule::initTestCase()
{
    QVERIFY(!QFile::exists(QCoreApplication::applicationDirPath() + "/libquenwicknetwork.so"));
}

void TestWebDownloadWithoutModule::downloadFailsWithTheReason()
{
    // The first download tries the module and logs why it failed, once.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Couldn't load the network module: .*libquenwicknetwork"));
    WebDownload download(QUrl("http://127.0.0.1:9/news.txt"), 1024);
    QSignalSpy finished(&download, &WebDownload::finished);
    QVERIFY(finished.wait(30000));
    QVERIFY(!download.succeeded());
    QVERIFY(download.body().isEmpty());
    QVERIFY2(download.errorString().startsWith("Couldn't load the network module: ")
                 && download.errorString().contains("libquenwicknetwork"),
             qPrintable(download.errorString()));
    QCOMPARE(finished.count(), 1);
}

void TestWebDownloadWithoutModule::updateCheckTellsTheReason()
{
    QSettings().setValue("Web/WebSite", "http://127.0.0.1:9");
    StartupDialog dialog;
    dialog.show();
    QString shown;
    answerMessageBox(this, QMessageBox::Ok, &shown);
    dialog.findChild<QPushButton *>("mButtonUpdate")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 30000);
    QVERIFY2(shown.startsWith("Update Check Failed: The update check could not be made.\n\n"
                              "Couldn't load the network module: "),
             qPrintable(shown));
}

QUENWICK_TEST_MAIN(TestWebDownloadWithoutModule)
#include "tst_webdownloadwithoutmodule.moc"
