#ifndef STARTUPDIALOG_H
#define STARTUPDIALOG_H

#include <QDialog>
#include <QUrl>

class WebDownload;

namespace Ui {
class StartupDialog;
}

// The welcome dialog: the release notes of this version, the manual (the PDF
// beside the program, or online), the contact page, and a check for a newer
// version on the maker's web site.
class StartupDialog : public QDialog
{
    Q_OBJECT

public:
    explicit StartupDialog(QWidget *parent = nullptr);
    ~StartupDialog() override;

    bool alwaysShow() const;

public slots:
    void setAlwaysShow(bool on);

private slots:
    void on_mButtonManual_clicked();
    void on_mButtonOnlineManual_clicked();
    void on_mButtonFeedback_clicked();
    void on_mButtonUpdate_clicked();
    void on_mText_anchorClicked(const QUrl &address);
    void updateCheckFinished();

private:
    // Opens the address with the desktop's handler; a box tells the user when none could.
    void openAddress(const QUrl &address);

    Ui::StartupDialog *mUi;
    WebDownload *mUpdateCheck = nullptr;
};

#endif // STARTUPDIALOG_H
