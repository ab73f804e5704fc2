#ifndef TEXTBROWSER_H
#define TEXTBROWSER_H

#include <QSet>
#include <QTextBrowser>
#include <QUrl>

// A text browser for pages from the web that loads nothing but their
// images, and those only from http and https addresses: each image is
// fetched on its own, within a size and time limit, and put in place when it
// has come. Until then, and for any other address or a failed load, a
// 100 by 100 placeholder stands in, so a page never reads a local file.
class TextBrowser : public QTextBrowser
{
    Q_OBJECT

public:
    explicit TextBrowser(QWidget *parent = nullptr);

    // The largest image accepted, in bytes of its file and in pixels.
    static const qint64 MaximumImageBytes = 8 * 1024 * 1024;
    static const qint64 MaximumImagePixels = 32 * 1024 * 1024;

    QVariant loadResource(int type, const QUrl &name) override;

signals:
    // The load of an image has ended; the image or the placeholder is in the page.
    void imageLoaded(const QUrl &address);

private slots:
    void readData();

private:
    QSet<QUrl> mLoading;
};

#endif // TEXTBROWSER_H
