#ifndef LATESTNEWSFORM_H
#define LATESTNEWSFORM_H

#include <QDateTime>
#include <QDialog>

class QUrl;
class WebDownload;

namespace Ui {
class LatestNewsForm;
}

// The news dialog: fetches the news feed once when built and shows its
// newest story when that is newer than the last story shown ("LastNews").
class LatestNewsForm : public QDialog
{
    Q_OBJECT

public:
    explicit LatestNewsForm(QWidget *parent = nullptr);
    ~LatestNewsForm() override;

signals:
    // A newer story is in the form, which shows itself next.
    void newsReady();

public slots:
    // Runs the dialog; when it closes, the shown story's date becomes "LastNews".
    void showNews();

private slots:
    void processNews();
    void on_mTextEdit_anchorClicked(const QUrl &address);

private:
    Ui::LatestNewsForm *mUi;
    WebDownload *mFeed;
    // The date of the last story shown; only a later one is shown.
    QDateTime mReferenceTime;
};

#endif // LATESTNEWSFORM_H
