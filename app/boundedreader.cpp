/*
 * Reads length prefixes and pictures from a QDataStream and refuses any value that the remaining
 * bytes or a size limit cannot hold. Each refusal sets the stream to ReadCorruptData and logs a
 * "Damaged record" warning naming what was read, so later reads from the same stream fail too. The
 * float and double size helpers give the byte width the stream uses for each.
 */
#include "boundedreader.h"

#include <QDebug>
#include <QIODevice>
#include <QImageReader>

#include <limits>

// Example: value 1000 with elementSize 8 needs 8000 bytes, so with 5000 bytes left the count is
// refused and count stays 0.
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

bool BoundedReader::readImage(QDataStream &stream, QImage &image, int maxSide, const char *what)
{
    qint32 marker = 0;
    stream >> marker;
    if (stream.status() != QDataStream::Ok)
        return false;
    // A zero marker stands for a null picture with no data after it.
    if (marker == 0) {
        image = QImage();
        return true;
    }
    QImageReader reader(stream.device(), "png");
    const QSize size = reader.size();
    // The size comes from the header before decoding, so an oversized or unreadable picture is
    // refused without being decoded.
    if (!size.isValid() || size.width() > maxSide || size.height() > maxSide) {
        qWarning().noquote() << QStringLiteral("Damaged record: %1 is no picture of at most %2 by %2 pixels")
                                    .arg(QString::fromLatin1(what))
                                    .arg(maxSide);
        stream.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    const QImage read = reader.read();
    if (read.isNull()) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    image = read;
    return true;
}

void BoundedReader::reportNotFinite(const char *what)
{
    qWarning().noquote() << QStringLiteral("Damaged record: %1 holds a coordinate that is not a finite number")
                                .arg(QString::fromLatin1(what));
}

// Before Qt 4.6 a float is always written as 4 bytes; from then on the precision setting decides.
qint64 BoundedReader::floatSize(const QDataStream &stream)
{
    return stream.version() >= QDataStream::Qt_4_6 && stream.floatingPointPrecision() == QDataStream::DoublePrecision
        ? 8
        : 4;
}

// Before Qt 4.6 a double is always written as 8 bytes; from then on the precision setting decides.
qint64 BoundedReader::doubleSize(const QDataStream &stream)
{
    return stream.version() >= QDataStream::Qt_4_6 && stream.floatingPointPrecision() == QDataStream::SinglePrecision
        ? 4
        : 8;
}
