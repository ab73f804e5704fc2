#include "latestnewsform.h"
#include "ui_latestnewsform.h"

#include "app/webaddress.h"
#include "panels/startup/webdownload.h"

#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QXmlStreamReader>

namespace {

const char *const LastNewsKey = "LastNews";
const qint64 FeedMaximumBytes = 8 * 1024 * 1024;

// The instant an RSS date names ("Sat, 07 Sep 2002 10:00:00 +0100"): day,
// English month and time read in the C locale as UTC, then moved by the
// zone's offset (none for a zone name such as GMT). Invalid when unreadable.
QDateTime storyDate(const QString &pubDate)
{
    QString text = pubDate.trimmed();
    text = text.mid(text.indexOf(QLatin1Char(',')) + 1).trimmed();
    static const QRegularExpression offsetPattern(QStringLiteral("\\s([+-])(\\d\\d)(\\d\\d)$"));
    const QRegularExpressionMatch offset = offsetPattern.match(text);
    int offsetSeconds = 0;
    if (offset.hasMatch()) {
        offsetSeconds = (offset.captured(2).toInt() * 60 + offset.captured(3).toInt()) * 60;
        if (offset.captured(1) == QLatin1String("-"))
            offsetSeconds = -offsetSeconds;
        text.chop(offset.capturedLength());
    }
    // Date and time apart: read as one they would be local time, which has
    // gaps where the clocks change.
    const QLocale c = QLocale::c();
    const QDate date = c.toDate(text.left(11), QStringLiteral("dd MMM yyyy"));
    const QTime time = c.toTime(text.mid(12, 8), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

} // namespace

LatestNewsForm::LatestNewsForm(QWidget *parent)
    : QDialog(parent)
    , mUi(new Ui::LatestNewsForm)
{
    mUi->setupUi(this);
    connect(mUi->mTextEdit, &QTextBrowser::anchorClicked, this, &LatestNewsForm::on_mTextEdit_anchorClicked);
    connect(mUi->mLabel, &QLabel::linkActivated, this, [](const QString &link) { WebDownload::openInBrowser(link); });
    const QUrl home = newsSitePage(QStringLiteral("/"));
    mUi->mLabel->setText(
        tr("Read the latest news on our <a href=\"%1\">website</a>").arg(home.toString().toHtmlEscaped()));

    mFeed = new WebDownload(newsSitePage(QStringLiteral("/feed/")), FeedMaximumBytes, this);
    connect(mFeed, &WebDownload::finished, this, &LatestNewsForm::processNews);
    mReferenceTime = QSettings().value(QLatin1String(LastNewsKey), QDateTime::currentDateTimeUtc()).toDateTime();
}

LatestNewsForm::~LatestNewsForm()
{
    delete mUi;
}

// Only the first item of the feed counts: the newest story.
void LatestNewsForm::processNews()
{
    if (!mFeed->succeeded()) {
        qInfo().noquote() << "No news from" << mFeed->address().toString() << "-" << mFeed->errorString();
        return;
    }
    QXmlStreamReader reader(mFeed->body());
    QString link;
    QString story;
    QDateTime date;
    bool inItem = false;
    bool itemRead = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && !inItem) {
            inItem = reader.name() == QLatin1String("item");
        } else if (reader.isStartElement()) {
            if (reader.name() == QLatin1String("link"))
                link = reader.readElementText();
            else if (reader.name() == QLatin1String("pubDate"))
                date = storyDate(reader.readElementText());
            else if (reader.name() == QLatin1String("encoded"))
                story = reader.readElementText();
        } else if (reader.isEndElement() && reader.name() == QLatin1String("item")) {
            itemRead = true;
            break;
        }
    }
    // A feed cut short, or stopped by the reader (an entity that expands
    // without end), or an item without its text, holds no story to show.
    if (!itemRead || reader.hasError() || story.trimmed().isEmpty()) {
        qInfo().noquote() << "No readable story in" << mFeed->address().toString()
                          << (reader.hasError() ? "- " + reader.errorString() : QString());
        return;
    }
    if (!date.isValid() || date <= mReferenceTime)
        return;
    mUi->mTextEdit->setHtml(story);
    mUi->mLabel->setText(tr("Read this story on the <a href=\"%1\">website</a>").arg(link.trimmed().toHtmlEscaped()));
    mReferenceTime = date;
    emit newsReady();
    QMetaObject::invokeMethod(this, &LatestNewsForm::showNews, Qt::QueuedConnection);
}

void LatestNewsForm::showNews()
{
    QPointer<LatestNewsForm> self(this);
    exec();
    if (self)
        QSettings().setValue(QLatin1String(LastNewsKey), mReferenceTime);
}

void LatestNewsForm::on_mTextEdit_anchorClicked(const QUrl &address)
{
    WebDownload::openInBrowser(address);
}
