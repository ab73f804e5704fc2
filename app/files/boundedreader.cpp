/*
 * Reads counts, pictures and colours from a QDataStream and checks each against what the stream
 * can still hold before Qt's own reader runs. A picture is judged by peeking at its first 28
 * bytes: a zero first word means a null picture, and otherwise a PNG signature and IHDR header
 * must follow, with a width and height within maxSize. A colour is judged by peeking at its model
 * byte. Each refusal sets ReadCorruptData and logs a warning naming what was read.
 */
#include "boundedreader.h"

#include <QDebug>
#include <QIODevice>
#include <QtEndian>

#include <limits>

bool BoundedReader::readCount(QDataStream &stream, qint64 elementSize, const char *what, quint32 &count)
{
    // Zeroed first so every failing return leaves count at 0.
    count = 0;
    quint32 value = 0;
    stream >> value;
    if (stream.status() != QDataStream::Ok)
        return false;
    // Without a device nothing counts as left, so only a zero count can pass.
    const qint64 left = stream.device() ? stream.device()->bytesAvailable() : 0;
    const qint64 needed = qint64(value) * elementSize;
    // Containers are indexed by int, so a count beyond that is damaged too.
    if (value > quint32(std::numeric_limits<int>::max()) || needed > left) {
        qWarning().noquote() << QStringLiteral("Damaged record: %1 count %2 needs %3 bytes, only %4 left")
                                    .arg(QString::fromLatin1(what))
                                    .arg(value)
                                    .arg(needed)
                                    .arg(left);
        stream.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    count = value;
    return true;
}

bool BoundedReader::readImage(QDataStream &stream, const QSize &maxSize, const char *what, QImage &image)
{
    // Null marker, PNG signature, then the IHDR chunk: length, type, width, height.
    static const char Signature[] = "\x89PNG\r\n\x1a\n";
    QIODevice *device = stream.device();
    // peek leaves the bytes in the device, so the image operator below still reads them from the
    // start.
    const QByteArray head = device ? device->peek(28) : QByteArray();
    // A zero first word is the null-image marker: it is consumed and the picture is left null.
    if (head.size() >= 4 && qFromBigEndian<qint32>(head.constData()) == 0) {
        qint32 marker = 0;
        stream >> marker;
        image = QImage();
        return true;
    }
    const auto bigEndian = [&head](int at) { return qFromBigEndian<quint32>(head.constData() + at); };
    // Offsets: 4 to 11 signature, 16 to 19 chunk type, 20 to 23 width, 24 to 27 height; fewer than
    // 28 bytes available means no picture.
    const bool png = head.size() == 28 && head.mid(4, 8) == QByteArray(Signature, 8) && head.mid(16, 4) == "IHDR";
    // Example: with maxSize 4096 by 4096, a header with width 5000 is refused before any pixel is
    // decoded, and a zero width or height is refused too.
    if (!png || bigEndian(20) == 0 || bigEndian(24) == 0 || bigEndian(20) > quint32(maxSize.width())
        || bigEndian(24) > quint32(maxSize.height())) {
        qWarning().noquote() << QStringLiteral("Damaged record: %1 is no PNG picture of at most %2 x %3 pixels")
                                    .arg(QString::fromLatin1(what))
                                    .arg(maxSize.width())
                                    .arg(maxSize.height());
        stream.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    QImage read;
    stream >> read;
    if (stream.status() != QDataStream::Ok || read.isNull()) {
        // Keeps any failure status the stream already set, and marks a null result as corrupt
        // otherwise.
        if (stream.status() == QDataStream::Ok)
            stream.setStatus(QDataStream::ReadCorruptData);
        qWarning().noquote()
            << QStringLiteral("Damaged record: %1 holds a damaged picture").arg(QString::fromLatin1(what));
        return false;
    }
    image = read;
    return true;
}

bool BoundedReader::readColour(QDataStream &stream, const char *what, QColor &colour)
{
    char model = 0;
    // A stream that has already failed is left as it is, with no further warning.
    if (stream.status() != QDataStream::Ok)
        return false;
    // QColor's stream format starts with its spec byte, so any byte outside Invalid to ExtendedRgb
    // means damage.
    if (!stream.device() || stream.device()->peek(&model, 1) != 1 || model < QColor::Invalid
        || model > QColor::ExtendedRgb) {
        qWarning().noquote()
            << QStringLiteral("Damaged record: %1 holds a colour of no known model").arg(QString::fromLatin1(what));
        stream.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    QColor read;
    stream >> read;
    if (stream.status() != QDataStream::Ok)
        return false;
    colour = read;
    return true;
}

void BoundedReader::reportNotFinite(const char *what)
{
    qWarning().noquote() << QStringLiteral("Damaged record: %1 holds a coordinate that is not a finite number")
                                .arg(QString::fromLatin1(what));
}

qint64 BoundedReader::floatSize(const QDataStream &stream)
{
    // Before Qt 4.6 a float is always written as 4 bytes; from then on the precision setting
    // decides.
    return stream.version() >= QDataStream::Qt_4_6 && stream.floatingPointPrecision() == QDataStream::DoublePrecision
        ? 8
        : 4;
}

qint64 BoundedReader::doubleSize(const QDataStream &stream)
{
    // Before Qt 4.6 a double is always written as 8 bytes; from then on the precision setting
    // decides.
    return stream.version() >= QDataStream::Qt_4_6 && stream.floatingPointPrecision() == QDataStream::SinglePrecision
        ? 4
        : 8;
}
