/*
 * Runs the welcome dialog. It loads its HTML page from the resources and opens the local manual,
 * the online pages and any clicked link through the desktop. It also checks for a newer version.
 * The update check starts a WebDownload of a version file when its button is pressed. The button
 * stays disabled until updateCheckFinished has run, so only one check is in flight and
 * mUpdateCheck names it. The answer is reduced to a dotted version string by versionText and
 * compared with the running version by isNewer, and the outcome is shown in a message box. A
 * failure to open any address ends in openAddress's warning box.
 */
#include "startupdialog.h"
#include "ui_startupdialog.h"

#include "app/app.h"
#include "app/webaddress.h"
#include "panels/startup/webdownload.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

namespace {

// A version file holds one line; anything longer is not one.
const qint64 VersionFileMaximumBytes = 256;
// Query added to the online manual, contact and download pages that the dialog opens.
const char *const CampaignQuery = "utm_source=qnk&utm_medium=startup";

// The version a version file names: numbers joined by dots, white space
// around them allowed; empty for anything else (an error page, a file of
// another kind).
QString versionText(const QByteArray &body)
{
    // Up to eight dot-separated groups of one to nine digits; nine digits keep each group within
    // int for toInt in isNewer. For example " 1.4.2\n" trims to "1.4.2" and matches, while
    // "1.4.2-beta" or an HTML page does not.
    static const QRegularExpression version(QStringLiteral("^\\d{1,9}(\\.\\d{1,9}){0,7}$"));
    // Invalid UTF-8 is replaced during conversion rather than making the call fail, so the regular
    // expression still decides.
    const QString text = QString::fromUtf8(body).trimmed();
    return version.match(text).hasMatch() ? text : QString();
}

// Whether the available version is newer than the running one, major, minor
// and patch in turn; a version of other than three numbers never is.
bool isNewer(const QString &available, const QString &running)
{
    // Parts are compared as numbers, not text: "1.10.0" against "1.9.3" has equal first parts,
    // then 10 > 9 gives true, where a text comparison would put "1" before "9".
    const QStringList availableParts = available.split(QLatin1Char('.'));
    const QStringList runningParts = running.split(QLatin1Char('.'));
    // Two-part or four-part versions, which versionText accepts, are never reported as newer.
    if (availableParts.size() != 3 || runningParts.size() != 3)
        return false;
    for (int part = 0; part < 3; ++part) {
        const int availableNumber = availableParts.at(part).toInt();
        const int runningNumber = runningParts.at(part).toInt();
        if (availableNumber != runningNumber)
            return availableNumber > runningNumber;
    }
    // Equal versions are not newer.
    return false;
}

} // namespace

StartupDialog::StartupDialog(QWidget *parent)
    : QDialog(parent)
    , mUi(new Ui::StartupDialog)
{
    mUi->setupUi(this);
    connect(mUi->mButtonManual, &QPushButton::clicked, this, &StartupDialog::on_mButtonManual_clicked);
    connect(mUi->mButtonOnlineManual, &QPushButton::clicked, this, &StartupDialog::on_mButtonOnlineManual_clicked);
    connect(mUi->mButtonFeedback, &QPushButton::clicked, this, &StartupDialog::on_mButtonFeedback_clicked);
    connect(mUi->mButtonUpdate, &QPushButton::clicked, this, &StartupDialog::on_mButtonUpdate_clicked);
    connect(mUi->mText, &QTextBrowser::anchorClicked, this, &StartupDialog::on_mText_anchorClicked);
    connect(mUi->mButtonOk, &QPushButton::released, this, &QDialog::accept);

    // The page comes from the Qt resource system; when it can't be read the browser stays empty
    // and only a warning is logged.
    QFile page(QStringLiteral(":/startupdialog.html"));
    if (page.open(QIODevice::ReadOnly))
        mUi->mText->setHtml(QString::fromUtf8(page.readAll()));
    else
        qWarning() << "Can't read the start-up page" << page.fileName();
}

StartupDialog::~StartupDialog()
{
    delete mUi;
}

bool StartupDialog::alwaysShow() const
{
    return mUi->mAlwaysShow->isChecked();
}

void StartupDialog::setAlwaysShow(bool on)
{
    mUi->mAlwaysShow->setChecked(on);
}

void StartupDialog::on_mButtonManual_clicked()
{
    // The manual is looked for in the application folder and named after the application: an
    // application named "Foo" gives "Foo Manual.pdf".
    const QString manual = App::instance()->applicationDir().absoluteFilePath(
        QStringLiteral("%1 Manual.pdf").arg(QCoreApplication::applicationName()));
    // Checked first so the user sees the path that was searched, instead of openAddress's more
    // general box.
    if (!QFileInfo::exists(manual)) {
        qWarning().noquote() << QStringLiteral("No manual at %1").arg(manual);
        QMessageBox::information(
            this, tr("Manual"),
            tr("The manual is not installed. It was looked for at:\n%1").arg(QDir::toNativeSeparators(manual)));
        return;
    }
    openAddress(QUrl::fromLocalFile(manual));
}

void StartupDialog::on_mButtonOnlineManual_clicked()
{
    openAddress(webSitePage(QStringLiteral("/manuals/quenwick/"), QLatin1String(CampaignQuery)));
}

void StartupDialog::on_mButtonFeedback_clicked()
{
    openAddress(webSitePage(QStringLiteral("/contact/"), QLatin1String(CampaignQuery)));
}

// Every clicked link goes through openAddress, so a failure gets the same warning box as the
// buttons.
void StartupDialog::on_mText_anchorClicked(const QUrl &address)
{
    openAddress(address);
}

void StartupDialog::openAddress(const QUrl &address)
{
    // openUrl returns false when no handler took the address; only then is the user told.
    if (QDesktopServices::openUrl(address))
        return;
    // A local file is shown as a native path, any other address as its display string, which
    // leaves out a password.
    const QString shown =
        address.isLocalFile() ? QDir::toNativeSeparators(address.toLocalFile()) : address.toDisplayString();
    qWarning().noquote() << QStringLiteral("Could not open %1").arg(shown);
    QMessageBox::warning(this, tr("Not Opened"), tr("No program of this desktop could open:\n%1").arg(shown));
}

void StartupDialog::on_mButtonUpdate_clicked()
{
    // Disabled until updateCheckFinished enables it again, so a second click cannot replace
    // mUpdateCheck while a check runs.
    mUi->mButtonUpdate->setEnabled(false);
    // The body is capped at VersionFileMaximumBytes. The download is a child of the dialog, so it
    // goes with it. Connecting after construction still catches a refusal, because WebDownload
    // reports that from the event loop.
    mUpdateCheck = new WebDownload(webSitePage(QStringLiteral("/version.qnk.win.txt")), VersionFileMaximumBytes, this);
    connect(mUpdateCheck, &WebDownload::finished, this, &StartupDialog::updateCheckFinished);
}

void StartupDialog::updateCheckFinished()
{
    // The pointer is cleared first and the object is only scheduled for deletion, so its body,
    // error and address can still be read in this call.
    WebDownload *check = mUpdateCheck;
    mUpdateCheck = nullptr;
    check->deleteLater();

    const QString running = QCoreApplication::applicationVersion();
    // A success without a version (an error page, an empty body) is handled as a failure with its
    // own reason.
    const QString available = check->succeeded() ? versionText(check->body()) : QString();
    if (available.isEmpty()) {
        const QString reason = check->succeeded() ? tr("The answer was not a version number.") : check->errorString();
        qWarning().noquote() << "Update check of" << check->address().toString() << "failed:" << reason;
        QMessageBox::warning(
            this, tr("Update Check Failed"),
            tr("The update check could not be made.\n\n%1\n\nYou have version: %2").arg(reason, running));
    } else if (isNewer(available, running)) {
        // No is the default button, so pressing Enter does not open the browser.
        const QMessageBox::StandardButton answer = QMessageBox::question(
            this, tr("Update Available"),
            tr("There is a Quenwick update available:\n\nYou have version: %1\n\nVersion available: %2\n\nDo "
               "you want to go to the download page?")
                .arg(running, available),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer == QMessageBox::Yes)
            openAddress(webSitePage(QStringLiteral("/software/quenwick/"), QLatin1String(CampaignQuery)));
    } else {
        // Also reached when the site's version is older, equal, or not three numbers.
        QMessageBox::information(this, tr("No Update Available"),
                                 tr("There is no update available at this time.\n\nYou have version: %1").arg(running));
    }
    // Enabled again on every path, failures included.
    mUi->mButtonUpdate->setEnabled(true);
}
