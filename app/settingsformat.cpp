#include "settingsformat.h"

#include "app/variantreader.h"

#include <QDataStream>
#include <QDebug>
#include <QTemporaryDir>

#include <algorithm>

namespace {

const QByteArray VariantStart("@Variant(");

// Types whose stored form holds no count: reading one allocates nothing the
// file could make large.
const int FixedSizeTypes[] = {
    QMetaType::Bool, QMetaType::Int, QMetaType::UInt, QMetaType::LongLong, QMetaType::ULongLong,
    QMetaType::Double, QMetaType::Float, QMetaType::QChar, QMetaType::QDate, QMetaType::QTime,
    QMetaType::QPoint, QMetaType::QPointF, QMetaType::QSize, QMetaType::QSizeF, QMetaType::QRect,
    QMetaType::QRectF, QMetaType::QLine, QMetaType::QLineF, QMetaType::QUuid, QMetaType::QColor,
    QMetaType::QMatrix4x4, QMetaType::QTransform, QMetaType::QVector2D, QMetaType::QVector3D,
    QMetaType::QVector4D, QMetaType::QQuaternion};

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

QSettings::Format SettingsFormat::format()
{
    static const QSettings::Format registered = QSettings::registerFormat(QStringLiteral("ini"), &read, &write);
    return registered;
}

QByteArray SettingsFormat::checked(const QByteArray &text)
{
    QByteArray result;
    const QList<QByteArray> lines = joinContinuedLines(text).split('\n');
    for (int n = 0; n < lines.size(); ++n) {
        const QByteArray &line = lines.at(n);
        bool safe = true;
        for (int at = line.indexOf(VariantStart); safe && at >= 0; at = line.indexOf(VariantStart, at + 1)) {
            // "@@" is an escaped '@': no variant starts there.
            if (at > 0 && line.at(at - 1) == '@')
                continue;
            const int type = variantType(line, at + VariantStart.size());
            safe = std::find(std::begin(FixedSizeTypes), std::end(FixedSizeTypes), type) != std::end(FixedSizeTypes);
        }
        if (!safe) {
            qWarning().noquote() << QStringLiteral("Damaged record: settings line %1 holds a value of a type no "
                                                   "record stores; it is left out")
                                        .arg(n + 1);
            continue;
        }
        result += line;
        if (n + 1 < lines.size())
            result += '\n';
    }
    return result;
}

bool SettingsFormat::read(QIODevice &device, QSettings::SettingsMap &map)
{
    // Qt's own reader parses the checked text.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("checked.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(checked(device.readAll())) < 0)
            return false;
    }
    QSettings settings(path, QSettings::IniFormat);
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys)
        map.insert(key, settings.value(key));
    return settings.status() == QSettings::NoError;
}

bool SettingsFormat::write(QIODevice &device, const QSettings::SettingsMap &map)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("written.ini"));
    {
        QSettings settings(path, QSettings::IniFormat);
        for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
            settings.setValue(entry.key(), entry.value());
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return false;
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && device.write(file.readAll()) == file.size();
}

QByteArray SettingsFormat::joinContinuedLines(const QByteArray &text)
{
    // An odd run of backslashes before a line end continues the line.
    QByteArray joined;
    joined.reserve(text.size());
    int backslashes = 0;
    for (int i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if ((c == '\n' || c == '\r') && backslashes % 2 == 1) {
            joined.chop(1);
            if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n')
                ++i;
            backslashes = 0;
            continue;
        }
        backslashes = c == '\\' ? backslashes + 1 : 0;
        joined += c;
    }
    return joined;
}

int SettingsFormat::variantType(const QByteArray &line, int from)
{
    // QSettings writes variants with a Qt 4.0 stream: a type id, and for a
    // user type its name; no null flag.
    QDataStream stream(unescaped(line, from));
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 written = 0;
    stream >> written;
    int type = VariantReader::currentTypeId(written, QDataStream::Qt_4_0);
    if (type == QMetaType::User) {
        char name[32] = {};
        quint32 length = 0;
        stream >> length;
        if (length == 0 || length > sizeof name || stream.readRawData(name, int(length)) != int(length)
            || name[length - 1] != '\0')
            return QMetaType::UnknownType;
        type = QMetaType::type(name);
    }
    return stream.status() == QDataStream::Ok ? type : int(QMetaType::UnknownType);
}

QByteArray SettingsFormat::unescaped(const QByteArray &line, int from)
{
    // The escapes QSettings writes; quotes only group. The value ends at an
    // unquoted comma or at the end of the line.
    static const QByteArray simple("a\ab\bf\fn\nr\rt\tv\v");
    QByteArray bytes;
    bool quoted = false;
    for (int i = from; i < line.size(); ++i) {
        const char c = line.at(i);
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            break;
        } else if (c != '\\' || i + 1 == line.size()) {
            bytes += c;
        } else {
            const char e = line.at(++i);
            const int base = e == 'x' ? 16 : (e >= '0' && e <= '7' ? 8 : 0);
            if (base == 0) {
                const int at = simple.indexOf(e);
                bytes += at >= 0 && at % 2 == 0 ? simple.at(at + 1) : e;
                continue;
            }
            int value = base == 8 ? e - '0' : 0;
            while (i + 1 < line.size() && hexDigit(line.at(i + 1)) >= 0 && hexDigit(line.at(i + 1)) < base) {
                value = (value * base + hexDigit(line.at(++i))) & 0xFFFF;
            }
            bytes += char(value);
        }
    }
    return bytes;
}
