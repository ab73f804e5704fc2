#ifndef BOUNDEDREADER_H
#define BOUNDEDREADER_H

#include <QColor>
#include <QDataStream>
#include <QImage>
#include <QPointF>
#include <QSize>

#include <cmath>
#include <type_traits>

// Counted reads from a record stream. A count read from a file is checked
// against the bytes the device still holds before anything is allocated: a
// damaged count marks the stream ReadCorruptData and is logged, so a bad file
// never makes the program reserve gigabytes or run for minutes.
class BoundedReader
{
public:
    // Bytes one value takes on this stream (floating-point sizes follow the
    // stream's version and precision, as QDataStream writes them).
    template<typename T>
    static qint64 elementSize(const QDataStream &stream);

    // Reads a quint32 count of elements of elementSize bytes each. True when
    // they fit in what the device has left; otherwise the stream is marked
    // corrupt, a warning naming the record field is logged and count is 0.
    static bool readCount(QDataStream &stream, qint64 elementSize, const char *what, quint32 &count);

    // The largest image a record holds: the library tiles' pictures.
    static QSize thumbnailLimit() { return QSize(50, 50); }

    // Reads a QImage as QDataStream writes it (a null marker, then PNG data).
    // The PNG's header is checked first: an image of more than maxSize pixels
    // on either side, or anything but a PNG, marks the stream corrupt and is
    // logged before anything is decoded; image is then unchanged.
    static bool readImage(QDataStream &stream, const QSize &maxSize, const char *what, QImage &image);

    // Reads a QColor as QDataStream writes it. Qt takes the colour's model
    // byte as it stands; one that names no model marks the
    // stream corrupt and is logged before the colour is read, which is then
    // left unchanged.
    static bool readColour(QDataStream &stream, const char *what, QColor &colour);

    // Reads a counted container (QVector, QList, QPolygonF) as Qt writes it.
    // On a damaged count or a short stream the container is left unchanged.
    template<typename Container>
    static bool read(QDataStream &stream, Container &container, const char *what);

    // As read, and every coordinate of the values must be a finite number:
    // a NaN or an infinity marks the stream corrupt too.
    template<typename Container>
    static bool readFinite(QDataStream &stream, Container &container, const char *what);

    // True when every coordinate of the values (numbers or points) is a finite
    // number; otherwise a warning naming the record field is logged.
    template<typename Container>
    static bool finite(const Container &values, const char *what);

private:
    static bool isFinite(double value) { return std::isfinite(value); }
    static bool isFinite(const QPointF &point) { return std::isfinite(point.x()) && std::isfinite(point.y()); }
    static void reportNotFinite(const char *what);

    static qint64 floatSize(const QDataStream &stream);
    static qint64 doubleSize(const QDataStream &stream);
};

template<typename T>
qint64 BoundedReader::elementSize(const QDataStream &stream)
{
    if constexpr (std::is_same_v<T, float>) {
        return floatSize(stream);
    } else if constexpr (std::is_same_v<T, double>) {
        return doubleSize(stream);
    } else if constexpr (std::is_same_v<T, QPointF>) {
        return 2 * doubleSize(stream);
    } else {
        static_assert(std::is_integral_v<T>, "no stream size known for this element type");
        return qint64(sizeof(T));
    }
}

template<typename Container>
bool BoundedReader::read(QDataStream &stream, Container &container, const char *what)
{
    using Element = typename Container::value_type;
    quint32 count = 0;
    if (!readCount(stream, elementSize<Element>(stream), what, count))
        return false;
    Container values;
    values.reserve(int(count));
    for (quint32 i = 0; i < count; ++i) {
        Element value;
        stream >> value;
        values.append(value);
    }
    if (stream.status() != QDataStream::Ok)
        return false;
    container = values;
    return true;
}

template<typename Container>
bool BoundedReader::readFinite(QDataStream &stream, Container &container, const char *what)
{
    Container values;
    if (!read(stream, values, what))
        return false;
    if (!finite(values, what)) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    container = values;
    return true;
}

template<typename Container>
bool BoundedReader::finite(const Container &values, const char *what)
{
    for (const auto &value : values) {
        if (!isFinite(value)) {
            reportNotFinite(what);
            return false;
        }
    }
    return true;
}

#endif // BOUNDEDREADER_H
