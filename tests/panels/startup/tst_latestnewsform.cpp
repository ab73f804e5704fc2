#include "app/app.h"
#include "dialoganswer.h"
#include "panels/startup/latestnewsform.h"
#include "panels/startup/textbrowser.h"
#include "panels/startup/webdownload.h"
#include "testenvironment.h"
#include "web/endlesswebserver.h"
#include "web/localwebserver.h"
#include "web/openedaddresses.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimeZone>

// The news dialog against a feed on a local web server: which story it
// shows and when, the date it remembers, the links it opens and the images
// its browser fetches. Runs under a German locale and the Berlin time zone,
// where reading dates by the system's conventions goes wrong.
class TestLatestNewsForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void storyDate_data();
    void storyDate();
    void nothingShown_data();
    void nothingShown();
    void unreadableStoryShowsNothing_data();
    void unreadableStoryShowsNothing();
    void storyShownOnce();
    void endlessFeedStopsAtTheCap();
    void linkIsEscaped();
    void onlyWebLinksOpen_data();
    void onlyWebLinksOpen();
    void localImagesAreNotRead();
    void images_data();
    void images();
    void imagesLoadApart();

private:
    struct Story
    {
        QString date;
        QString link = QStringLiteral("https://news.example/story");
        QString html = QStringLiteral("<p>Story</p>");
    };
    void serveFeed(const QList<Story> &stories);
    // Builds the form and lets it read the feed; when it shows a story,
    // `look` sees the dialog before it is closed. False when none was shown.
    bool runForm(const std::function<void(LatestNewsForm *)> &look = nullptr);
    static qint64 largestSocketBuffer(const char *setting);
    static QByteArray png(const QSize &size, const QColor &colour);
    // The bounding box of the pixels of that colour in the widget's picture.
    static QRect paintedBox(QWidget *widget, const QColor &colour);
    // An image's size as the browser paints it: in points of 1/96 inch.
    static QSize painted(QWidget *widget, const QSize &size);

    OpenedAddresses mOpened{{"http", "https", "file", "quenwick"}};
    QScopedPointer<LocalWebServer> mServer;
    QTemporaryDir mFiles;
};

void TestLatestNewsForm::initTestCase()
{
    WebDownload::setTimeout(1500);
    // Qt takes the locale from LC_ALL itself, whether or not the system has it generated.
    QCOMPARE(QLocale::system().language(), QLocale::German);
    QCOMPARE(QTimeZone::systemTimeZoneId(), QByteArray("Europe/Berlin"));
}

void TestLatestNewsForm::init()
{
    QSettings().clear();
    mServer.reset(new LocalWebServer);
    QVERIFY(mServer->isListening());
    QSettings().setValue("Web/NewsSite", mServer->address().toString());
    QSettings().setValue("LastNews", QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC));
    mOpened.addresses.clear();
}

void TestLatestNewsForm::cleanup()
{
    mServer.reset();
}

void TestLatestNewsForm::serveFeed(const QList<Story> &stories)
{
    QByteArray feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<rss version=\"2.0\" xmlns:content=\"http://purl.org/rss/1.0/modules/content/\">"
                      "<channel><title>News</title><link>https://news.example/</link>";
    for (const Story &story : stories) {
        feed += "<item><title>Title</title><link>" + story.link.toHtmlEscaped().toUtf8() + "</link>";
        if (!story.date.isEmpty())
            feed += "<pubDate>" + story.date.toUtf8() + "</pubDate>";
        feed += "<content:encoded><![CDATA[" + story.html.toUtf8() + "]]></content:encoded></item>";
    }
    mServer->serve("/feed/", feed + "</channel></rss>");
}

bool TestLatestNewsForm::runForm(const std::function<void(LatestNewsForm *)> &look)
{
    LatestNewsForm form;
    QSignalSpy ready(&form, &LatestNewsForm::newsReady);
    auto *feed = form.findChild<WebDownload *>();
    if (!feed)
        qFatal("The form fetches no feed");
    QSignalSpy fetched(feed, &WebDownload::finished);
    bool closed = false;
    answerNext<LatestNewsForm>(&form, [&](LatestNewsForm *dialog) {
        if (look)
            look(dialog);
        dialog->accept();
        closed = true;
    });
    if (!fetched.wait(30000))
        qFatal("The feed was not fetched");
    if (ready.isEmpty())
        return false;
    // "LastNews" is written when the dialog's own loop has ended.
    if (!QTest::qWaitFor([&closed]() { return closed; }, 30000))
        qFatal("The news dialog was not closed");
    return true;
}

void TestLatestNewsForm::storyDate_data()
{
    QTest::addColumn<QString>("pubDate");
    QTest::addColumn<QDateTime>("instant");

    QTest::newRow("+0100") << "Sat, 07 Sep 2002 10:00:00 +0100" << QDateTime(QDate(2002, 9, 7), QTime(9, 0), Qt::UTC);
    QTest::newRow("-0500 without day name")
        << "07 Sep 2002 10:00:00 -0500" << QDateTime(QDate(2002, 9, 7), QTime(15, 0), Qt::UTC);
    QTest::newRow("GMT") << "Sat, 07 Sep 2002 10:00:00 GMT" << QDateTime(QDate(2002, 9, 7), QTime(10, 0), Qt::UTC);
    QTest::newRow("hour Berlin's clocks skip")
        << "Sun, 31 Mar 2002 02:30:00 GMT" << QDateTime(QDate(2002, 3, 31), QTime(2, 30), Qt::UTC);
    QTest::newRow("-0130 across midnight")
        << "Thu, 05 Dec 2002 23:30:00 -0130" << QDateTime(QDate(2002, 12, 6), QTime(1, 0), Qt::UTC);
}

// A newer story is shown, and its date is what the dialog remembers.
void TestLatestNewsForm::storyDate()
{
    QFETCH(QString, pubDate);
    QFETCH(QDateTime, instant);

    serveFeed({{pubDate}});
    QVERIFY(runForm());
    QCOMPARE(QSettings().value("LastNews").toDateTime().toUTC(), instant);
}

void TestLatestNewsForm::nothingShown_data()
{
    QTest::addColumn<QString>("firstDate");
    QTest::addColumn<QString>("secondDate");
    QTest::addColumn<bool>("lastNews");
    QTest::addColumn<int>("status");

    const QString old = "Sat, 01 Jan 1999 10:00:00 GMT";
    const QString newer = "Sat, 07 Sep 2002 10:00:00 GMT";
    const QString hourAgo =
        QLocale::c().toString(QDateTime::currentDateTimeUtc().addSecs(-3600), "ddd, dd MMM yyyy HH:mm:ss +0000");
    QTest::newRow("first item older, second newer") << old << newer << true << 200;
    QTest::newRow("no LastNews, story an hour old") << hourAgo << QString() << false << 200;
    QTest::newRow("404") << newer << QString() << true << 404;
    QTest::newRow("unreadable date") << "yesterday" << QString() << true << 200;
    QTest::newRow("no date") << QString() << QString() << true << 200;
}

// Nothing is shown, and "LastNews" stays as it was (absent when it was).
void TestLatestNewsForm::nothingShown()
{
    QFETCH(QString, firstDate);
    QFETCH(QString, secondDate);
    QFETCH(bool, lastNews);
    QFETCH(int, status);

    QList<Story> stories{{firstDate}};
    if (!secondDate.isEmpty())
        stories.append({secondDate});
    serveFeed(stories);
    if (status != 200)
        mServer->serve("/feed/", "<rss/>", status);
    if (!lastNews)
        QSettings().remove("LastNews");
    const QVariant before = QSettings().value("LastNews");

    QVERIFY(!runForm());
    QCOMPARE(QSettings().value("LastNews"), before);
    QCOMPARE(mServer->requests(), QStringList{"/feed/"});
}

void TestLatestNewsForm::unreadableStoryShowsNothing_data()
{
    QTest::addColumn<QByteArray>("feed");
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const QByteArray open = "<rss version=\"2.0\" xmlns:content=\"http://purl.org/rss/1.0/modules/content/\">"
                            "<channel><item><link>https://news.example/story</link>"
                            "<pubDate>Sat, 07 Sep 2002 10:00:00 GMT</pubDate>";
    QTest::newRow("cut after the date") << head + open;
    QTest::newRow("cut inside the story") << head + open + "<content:encoded><![CDATA[<p>Sto";
    QTest::newRow("no story") << head + open + "</item></channel></rss>";
    // Each entity ten of the one before: the last would be ten billion bytes.
    QByteArray bomb = head + "<!DOCTYPE rss [<!ENTITY e0 \"xxxxxxxxxx\">";
    for (int i = 1; i < 10; ++i)
        bomb += "<!ENTITY e" + QByteArray::number(i) + " \""
            + QByteArray("&e" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    QTest::newRow("entity bomb") << bomb + "]>" + open + "<content:encoded>&e9;</content:encoded></item></channel></rss>";
}

// A feed without a readable story is no news: no dialog, and "LastNews"
// stays as it was.
void TestLatestNewsForm::unreadableStoryShowsNothing()
{
    QFETCH(QByteArray, feed);
    mServer->serve("/feed/", feed);
    const QVariant before = QSettings().value("LastNews");
    QVERIFY(!runForm());
    QCOMPARE(QSettings().value("LastNews"), before);
}

void TestLatestNewsForm::storyShownOnce()
{
    serveFeed({{"Sat, 07 Sep 2002 10:00:00 GMT"}});
    QVERIFY(runForm());
    QVERIFY(!runForm());
}

// A server sends the feed without end while the GUI thread is busy: Qt
// stops reading at the feed's cap, so it never takes more memory than the
// cap allows, and the feed is refused there.
// The largest a TCP socket's buffer grows to here (the system's setting
// "min default max"), or Linux's usual 6 MiB where it can't be read.
qint64 TestLatestNewsForm::largestSocketBuffer(const char *setting)
{
    QFile file(QStringLiteral("/proc/sys/net/ipv4/") + QLatin1String(setting));
    bool read = false;
    const qint64 largest =
        file.open(QIODevice::ReadOnly) ? file.readAll().simplified().split(' ').value(2).toLongLong(&read) : 0;
    return read ? largest : 6 * 1024 * 1024;
}

void TestLatestNewsForm::endlessFeedStopsAtTheCap()
{
    EndlessWebServer server;
    QVERIFY(server.address().isValid());
    QSettings().setValue("Web/NewsSite", server.address().adjusted(QUrl::RemovePath).toString());
    const qint64 cap = 8 * 1024 * 1024;
    LatestNewsForm form;
    auto *feed = form.findChild<WebDownload *>();
    QVERIFY(feed);
    QSignalSpy fetched(feed, &WebDownload::finished);
    QVERIFY(QTest::qWaitFor([&server]() { return server.sent() > 0; }, 30000));

    // Busy, away from the event loop, until the server has sent many times
    // the cap or a few seconds have passed.
    QElapsedTimer busy;
    busy.start();
    while (server.sent() < 16 * cap && busy.elapsed() < 3000)
        QThread::yieldCurrentThread();
    // What the server could send: the cap, and what the system's socket
    // buffers may grow to on either side.
    const qint64 buffers = largestSocketBuffer("tcp_rmem") + largestSocketBuffer("tcp_wmem");
    QVERIFY2(server.sent() < 2 * cap + buffers,
             qPrintable(QString("%1 bytes sent, %2 bytes of socket buffers").arg(server.sent()).arg(buffers)));

    QVERIFY(fetched.count() == 1 || fetched.wait(30000));
    QVERIFY(!feed->succeeded());
    QCOMPARE(feed->errorString(), QString("The answer is larger than %1 bytes.").arg(cap));
    QVERIFY(feed->body().isEmpty());
}

void TestLatestNewsForm::linkIsEscaped()
{
    Story story{"Sat, 07 Sep 2002 10:00:00 GMT"};
    story.link = "https://news.example/\"><img src=\"file:///etc/hostname\"><a href=\"quenwick:x";
    serveFeed({story});
    QString label;
    QVERIFY(runForm([&](LatestNewsForm *form) { label = form->findChild<QLabel *>("mLabel")->text(); }));
    QCOMPARE(label,
             "Read this story on the <a href=\"https://news.example/&quot;&gt;&lt;img "
             "src=&quot;file:///etc/hostname&quot;&gt;&lt;a href=&quot;quenwick:x\">website</a>");
}

void TestLatestNewsForm::onlyWebLinksOpen_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opened");

    QTest::newRow("https") << "https://news.example/story" << true;
    QTest::newRow("http") << "http://news.example/story" << true;
    QTest::newRow("file") << "file:///etc/hostname" << false;
    QTest::newRow("custom scheme") << "quenwick:open?file=/etc/hostname" << false;
}

// Links in the story and the story's own link open only when they are web addresses.
void TestLatestNewsForm::onlyWebLinksOpen()
{
    QFETCH(QString, link);
    QFETCH(bool, opened);

    Story story{"Sat, 07 Sep 2002 10:00:00 GMT"};
    story.link = link;
    story.html = "<p><a href=\"" + link + "\">in the story</a></p>";
    serveFeed({story});
    QVERIFY(runForm([&](LatestNewsForm *form) {
        emit form->findChild<TextBrowser *>("mTextEdit")->anchorClicked(QUrl(link));
        auto *label = form->findChild<QLabel *>("mLabel");
        const QString href = label->text().section('"', 1, 1);
        emit label->linkActivated(href);
    }));
    const QList<QUrl> expected = opened ? QList<QUrl>{QUrl(link), QUrl(link)} : QList<QUrl>();
    QCOMPARE(mOpened.addresses, expected);
}

QByteArray TestLatestNewsForm::png(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QRect TestLatestNewsForm::paintedBox(QWidget *widget, const QColor &colour)
{
    const QImage picture = widget->grab().toImage();
    QRect box;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixelColor(x, y) == colour)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

QSize TestLatestNewsForm::painted(QWidget *widget, const QSize &size)
{
    const qreal scale = widget->logicalDpiX() / 96.0;
    return QSize(qRound(size.width() * scale), qRound(size.height() * scale));
}

// A local image, named as a file address or a plain path, is neither fetched
// nor read: the placeholder stands in.
void TestLatestNewsForm::localImagesAreNotRead()
{
    const QString path = mFiles.filePath("local.png");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(png(QSize(30, 20), Qt::magenta));
    file.close();

    TextBrowser browser;
    browser.resize(400, 300);
    browser.setHtml(QString("<img src=\"%1\"><img src=\"%2\">").arg(QUrl::fromLocalFile(path).toString(), path));
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    QVERIFY(paintedBox(&browser, Qt::magenta).isEmpty());
    QCOMPARE(paintedBox(&browser, QColor(224, 224, 224)).size(), painted(&browser, QSize(200, 100)));
}

void TestLatestNewsForm::images_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QSize>("shown");

    const QByteArray picture = png(QSize(1000, 500), Qt::red);
    QTest::newRow("1000x500") << "serve" << picture << QSize(256, 128);
    QTest::newRow("small") << "serve" << png(QSize(40, 30), Qt::red) << QSize(40, 30);
    QTest::newRow("larger than the cap") << "serve" << picture + QByteArray(TextBrowser::MaximumImageBytes, '\0')
                                         << QSize(100, 100);
    QTest::newRow("slow server") << "hold" << picture << QSize(100, 100);
    QTest::newRow("not an image") << "serve" << QByteArray("<html/>") << QSize(100, 100);
    QTest::newRow("404") << "404" << picture << QSize(100, 100);
}

void TestLatestNewsForm::images()
{
    QFETCH(QString, answer);
    QFETCH(QByteArray, body);
    QFETCH(QSize, shown);

    if (answer == "hold")
        mServer->hold("/picture.png");
    else
        mServer->serve("/picture.png", body, answer == "404" ? 404 : 200);
    const QUrl address(mServer->address().toString() + "/picture.png");

    TextBrowser browser;
    browser.resize(400, 300);
    QSignalSpy loaded(&browser, &TextBrowser::imageLoaded);
    browser.setHtml(QString("<img src=\"%1\">").arg(address.toString()));
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    QVERIFY(loaded.wait(30000));
    QCOMPARE(loaded.first().first().toUrl(), address);
    const QColor colour = shown == QSize(100, 100) ? QColor(224, 224, 224) : QColor(Qt::red);
    QTRY_COMPARE_WITH_TIMEOUT(paintedBox(&browser, colour).size(), painted(&browser, shown), 10000);
}

// Two images loading at once each end up with their own picture.
void TestLatestNewsForm::imagesLoadApart()
{
    mServer->serve("/red.png", png(QSize(600, 300), Qt::red));
    mServer->serve("/blue.png", png(QSize(50, 80), Qt::blue));
    const QString site = mServer->address().toString();

    TextBrowser browser;
    browser.resize(500, 400);
    QSignalSpy loaded(&browser, &TextBrowser::imageLoaded);
    browser.setHtml(QString("<img src=\"%1/red.png\"><img src=\"%1/blue.png\">").arg(site));
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 2, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(paintedBox(&browser, Qt::red).size(), painted(&browser, QSize(256, 128)), 10000);
    QCOMPARE(paintedBox(&browser, Qt::blue).size(), painted(&browser, QSize(50, 80)));
}

QUENWICK_TEST_MAIN(TestLatestNewsForm)
#include "tst_latestnewsform.moc"
