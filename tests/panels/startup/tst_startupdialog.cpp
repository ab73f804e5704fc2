/*
 * Shows the start-up dialog against a LocalWebServer whose address is stored as the web site
 * setting, and checks the dialog's page, the addresses its buttons open and its update check.
 * mOpened records every address opened with the http, https or file scheme, and each test compares
 * that list. init stores the new server's address before building the dialog and empties the list;
 * cleanup deletes the dialog, then the server. updateCheck configures the server for each row,
 * answers the single message box from a callback, and waits for the update button to be enabled
 * again.
 */
#include "app/app.h"
#include "dialoganswer.h"
#include "panels/startup/startupdialog.h"
#include "panels/startup/webdownload.h"
#include "testenvironment.h"
#include "web/localwebserver.h"
#include "web/openedaddresses.h"

#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTextBrowser>

// The start-up dialog: its page, the addresses its buttons open, and the
// update check against a version file on a local web server.
class TestStartupDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void showsThePageOfThisVersion();
    void buttonsOpenTheirPages_data();
    void buttonsOpenTheirPages();
    void missingManualIsToldInABox();
    void updateCheck_data();
    void updateCheck();

private:
    // Returns null when the dialog has no button with that name.
    QPushButton *button(const char *name) const { return mDialog->findChild<QPushButton *>(QLatin1String(name)); }

    // Lives for the whole run; init empties its addresses before each test.
    OpenedAddresses mOpened{{"http", "https", "file"}};
    QScopedPointer<LocalWebServer> mServer;
    QScopedPointer<StartupDialog> mDialog;
};

void TestStartupDialog::initTestCase()
{
    // A server that does not answer is given up on this soon.
    WebDownload::setTimeout(1500);
}

void TestStartupDialog::init()
{
    mServer.reset(new LocalWebServer);
    // Without a listening server no address in this test could be checked, so the test stops here.
    QVERIFY(mServer->isListening());
    // The dialog's web links start with this address, as the expected addresses below show.
    QSettings().setValue("Web/WebSite", mServer->address().toString());
    mOpened.addresses.clear();
    mDialog.reset(new StartupDialog);
    mDialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(mDialog.data()));
}

void TestStartupDialog::cleanup()
{
    // Deleted in reverse order of creation.
    mDialog.reset();
    mServer.reset();
}

void TestStartupDialog::showsThePageOfThisVersion()
{
    QCOMPARE(mDialog->windowTitle(), QString("Welcome to Quenwick"));
    const QString page = mDialog->findChild<QTextBrowser *>("mText")->toPlainText();
    // The page holds a Version line followed by the running application's version.
    QVERIFY2(page.contains("Version\n" + QCoreApplication::applicationVersion()), qPrintable(page));
}

void TestStartupDialog::buttonsOpenTheirPages_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("address");

    // Rows give the button's object name and the path expected after the server's address; an
    // empty path means the manual file beside the program.
    QTest::newRow("online manual") << "mButtonOnlineManual"
                                   << "/manuals/quenwick/?utm_source=qnk&utm_medium=startup";
    QTest::newRow("feedback") << "mButtonFeedback"
                              << "/contact/?utm_source=qnk&utm_medium=startup";
    QTest::newRow("manual") << "mButtonManual"
                            << "";
}

void TestStartupDialog::buttonsOpenTheirPages()
{
    QFETCH(QString, button);
    QFETCH(QString, address);

    // The manual opens when it is beside the program: the test puts one there while it runs.
    const QString manual = App::instance()->applicationDir().absoluteFilePath("Quenwick Manual.pdf");
    // A manual is created only where none exists, and the guard removes only a file it created, so
    // an installed manual is left in place; the guard also runs when a QVERIFY below returns
    // early.
    const bool putManual = address.isEmpty() && !QFile::exists(manual);
    const auto removeManual = qScopeGuard([putManual, manual]() {
        if (putManual)
            QFile::remove(manual);
    });
    if (putManual) {
        QFile file(manual);
        // The file is left empty; only the address opened for it is compared.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    this->button(qPrintable(button))->click();
    const QUrl expected =
        address.isEmpty() ? QUrl::fromLocalFile(manual) : QUrl(mServer->address().toString() + address);
    QCOMPARE(mOpened.addresses, QList<QUrl>{expected});
}

void TestStartupDialog::missingManualIsToldInABox()
{
    const QString manual = App::instance()->applicationDir().absoluteFilePath("Quenwick Manual.pdf");
    // The check needs the manual to be absent, so an installed one skips the test instead of
    // failing it.
    if (QFile::exists(manual))
        QSKIP("A manual is installed beside the program");
    QString seen;
    // Answers the next message box with Ok and keeps its title and text, joined by a colon, in
    // seen.
    answerMessageBox(this, QMessageBox::Ok, &seen);
    button("mButtonManual")->click();
    QCOMPARE(seen, "Manual: The manual is not installed. It was looked for at:\n" + manual);
    QVERIFY(mOpened.addresses.isEmpty());
}

// Columns: how the server answers for the version file, the body it serves, and the start of the
// message expected. The messages give the running version as 1.5.1.
void TestStartupDialog::updateCheck_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("seen");

    const QString newer = "Update Available: There is a Quenwick update available:\n\nYou have version: "
                          "1.5.1\n\nVersion available: %1\n\nDo you want to go to the download page?";
    const QString none = "No Update Available: There is no update available at this time.\n\nYou have version: 1.5.1";
    const QString failed = "Update Check Failed: The update check could not be made.";

    QTest::newRow("1.5.2") << "serve" << QByteArray("1.5.2") << newer.arg("1.5.2");
    QTest::newRow("2.0.0") << "serve" << QByteArray("2.0.0") << newer.arg("2.0.0");
    // A trailing line break is dropped before comparing versions.
    QTest::newRow("1.5.2 and a line break") << "serve" << QByteArray("1.5.2\n") << newer.arg("1.5.2");
    QTest::newRow("1.5.1") << "serve" << QByteArray("1.5.1") << none;
    QTest::newRow("1.4.9") << "serve" << QByteArray("1.4.9") << none;
    QTest::newRow("1.6") << "serve" << QByteArray("1.6") << none;
    QTest::newRow("1.6.0.1") << "serve" << QByteArray("1.6.0.1") << none;
    // A 404 fails the check although its body holds a newer version.
    QTest::newRow("404") << "404" << QByteArray("1.5.2") << failed;
    // Markup around the version makes the body unreadable as one.
    QTest::newRow("garbage") << "serve" << QByteArray("<html>1.5.2</html>") << failed;
    // A body of 1 MiB of digits fails the check.
    QTest::newRow("1 MB") << "serve" << QByteArray(1024 * 1024, '1') << failed;
    // hold never answers, so this row ends with the download timeout set in initTestCase, 1.5 s.
    QTest::newRow("slow server") << "hold" << QByteArray() << failed;
    // closed deletes the server while its address stays stored, so nothing listens there.
    QTest::newRow("no server") << "closed" << QByteArray() << failed;
    // A redirect to a local file fails even though the file holds 9.9.9, while a redirect within
    // the site is followed.
    QTest::newRow("redirect to a local file") << "redirect to file" << QByteArray("9.9.9") << failed;
    QTest::newRow("redirect on the site") << "redirect" << QByteArray("1.5.2") << newer.arg("1.5.2");
}

// The check ends in exactly one message; the button stays disabled until the
// answer shows, and "Yes" to an update opens the download page.
void TestStartupDialog::updateCheck()
{
    QFETCH(QString, answer);
    QFETCH(QByteArray, body);
    QFETCH(QString, seen);

    // The version file's path on the site.
    const QString path = "/version.qnk.win.txt";
    QTemporaryFile localFile;
    if (answer == "serve") {
        mServer->serve(path, body);
    } else if (answer == "404") {
        mServer->serve(path, body, 404);
    } else if (answer == "hold") {
        mServer->hold(path);
    } else if (answer == "closed") {
        const QUrl address = mServer->address();
        // The stored address now names a port where nothing listens.
        mServer.reset();
        QSettings().setValue("Web/WebSite", address.toString());
    } else if (answer == "redirect to file") {
        // Written and closed before the check, so the redirect target holds the whole body; the
        // file is deleted when the test returns.
        QVERIFY(localFile.open());
        localFile.write(body);
        localFile.close();
        mServer->redirect(path, QUrl::fromLocalFile(localFile.fileName()).toEncoded());
    } else if (answer == "redirect") {
        mServer->redirect(path, "/moved.txt");
        mServer->serve("/moved.txt", body);
    }

    QPushButton *update = button("mButtonUpdate");
    QString shown;
    bool disabledWhileShown = false;
    // Runs when the next message box appears: keeps its title and text, notes whether the update
    // button was disabled at that moment, and clicks Yes when the box offers it, otherwise Ok.
    answerNext<QMessageBox>(this, [&](QMessageBox *box) {
        shown = box->windowTitle() + ": " + box->text();
        disabledWhileShown = !update->isEnabled();
        // Yes on an update offer is what opens the download page checked at the end.
        box->button(box->standardButtons() & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok)->click();
    });
    update->click();
    // The button is disabled by the click itself, before any answer has arrived.
    QVERIFY(!update->isEnabled());
    // Waits up to 30 s for the check to end; the callback has already shown the button was still
    // disabled while the box was up.
    QTRY_VERIFY_WITH_TIMEOUT(update->isEnabled(), 30000);
    // startsWith, because a failure message may carry a reason after the shown text.
    QVERIFY2(shown.startsWith(seen), qPrintable(shown));
    QVERIFY(disabledWhileShown);
    // In the closed row the server is gone, but no update can be offered there, so the empty
    // address is never the one compared.
    const QList<QUrl> download{
        QUrl(mServer ? mServer->address().toString() + "/software/quenwick/?utm_source=qnk&utm_medium=startup" : "")};
    QCOMPARE(mOpened.addresses, seen.startsWith("Update Available") ? download : QList<QUrl>());
}

QUENWICK_TEST_MAIN(TestStartupDialog)
#include "tst_startupdialog.moc"
