#ifndef BYTEWRITER_H
#define BYTEWRITER_H

#include <QByteArray>
#include <QColor>
#include <QMatrix4x4>
#include <QPointF>
#include <QString>
#include <QUuid>
#include <QtEndian>

#include <cstring>

// Writes a record the way the layout describes it, byte by byte, without
// QDataStream: big-endian integers and IEEE doubles, UTF-16 strings.
class ByteWriter
{
public:
    ByteWriter &u8(quint8 value)
    {
        mBytes.append(char(value));
        return *this;
    }
    ByteWriter &u16(quint16 value) { return raw(qToBigEndian(value)); }
    ByteWriter &u32(quint32 value) { return raw(qToBigEndian(value)); }
    ByteWriter &i64(qint64 value) { return raw(qToBigEndian(value)); }
    ByteWriter &f64(double value)
    {
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        return raw(qToBigEndian(bits));
    }
    ByteWriter &string(const QString &text)
    {
        if (text.isNull())
            return u32(0xffffffffu);
        u32(quint32(text.size() * 2));
        for (const QChar c : text)
            u16(c.unicode());
        return *this;
    }
    // A QVariant holding an unsigned int: type id 3, null flag, value.
    ByteWriter &uintVariant(quint32 value) { return u32(3).u8(0).u32(value); }
    // A QVariant holding a QColor: type id 67, null flag, colour model, 16-bit channels.
    ByteWriter &colourVariant(const QColor &colour) { return u32(67).u8(0).rgb(colour); }
    ByteWriter &matrix(const QMatrix4x4 &matrix)
    {
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column)
                f64(double(matrix(row, column)));
        }
        return *this;
    }
    ByteWriter &point(const QPointF &point) { return f64(point.x()).f64(point.y()); }
    // A QUuid: its 16 bytes in RFC 4122 order.
    ByteWriter &uuid(const QUuid &uuid)
    {
        mBytes.append(uuid.toRfc4122());
        return *this;
    }
    // A QColor in the RGB colour model: model 1, then alpha, red, green, blue as
    // 16-bit values (an 8-bit channel times 257) and a zero pad.
    ByteWriter &rgb(const QColor &colour)
    {
        return u8(1)
            .u16(quint16(colour.alpha() * 257))
            .u16(quint16(colour.red() * 257))
            .u16(quint16(colour.green() * 257))
            .u16(quint16(colour.blue() * 257))
            .u16(0);
    }
    // Bytes as they stand (a uuid's 16 bytes, a picture as the stream holds it).
    ByteWriter &append(const QByteArray &bytes)
    {
        mBytes.append(bytes);
        return *this;
    }
    const QByteArray &bytes() const { return mBytes; }

private:
    template<typename T>
    ByteWriter &raw(T bigEndian)
    {
        mBytes.append(reinterpret_cast<const char *>(&bigEndian), sizeof bigEndian);
        return *this;
    }

    QByteArray mBytes;
};

#endif // BYTEWRITER_H
