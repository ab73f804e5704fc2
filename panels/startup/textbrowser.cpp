#include "textbrowser.h"

#include "panels/startup/webdownload.h"

#include <QBuffer>
#include <QImageReader>

namespace {

const int ImageEdge = 256;

QImage placeholder()
{
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(QColor(224, 224, 224));
    return image;
}

// The image a file holds, made to fit within the largest edge; null when the
// data is no image, or one too large to decode.
QImage decodeImage(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > TextBrowser::MaximumImagePixels)
        return QImage();
    const QImage image = reader.read();
    if (image.isNull() || (image.width() <= ImageEdge && image.height() <= ImageEdge))
        return image;
    return image.scaled(ImageEdge, ImageEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

TextBrowser::TextBrowser(QWidget *parent)
    : QTextBrowser(parent)
{
}

// Called for each resource the page names, once: what this returns is kept.
// An image always gets one (the placeholder at first), or the document would
// try to read the address as a local file.
QVariant TextBrowser::loadResource(int type, const QUrl &name)
{
    if (type != QTextDocument::ImageResource)
        return QVariant(QByteArray(""));
    if (WebDownload::isWebAddress(name) && !mLoading.contains(name)) {
        mLoading.insert(name);
        auto *download = new WebDownload(name, MaximumImageBytes, this);
        connect(download, &WebDownload::finished, this, &TextBrowser::readData);
    }
    return placeholder();
}

// One image load has ended: its image replaces the placeholder and the page
// is laid out again for its size.
void TextBrowser::readData()
{
    auto *download = qobject_cast<WebDownload *>(sender());
    download->deleteLater();
    const QUrl address = download->address();
    mLoading.remove(address);
    const QImage image = download->succeeded() ? decodeImage(download->body()) : QImage();
    if (image.isNull())
        qInfo().noquote() << "No image from" << address.toString() << download->errorString();
    else
        document()->addResource(QTextDocument::ImageResource, address, image);
    document()->markContentsDirty(0, document()->characterCount());
    viewport()->update();
    emit imageLoaded(address);
}
