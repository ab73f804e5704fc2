#include "settingsformat.h"

#include "app/files/variantreader.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <algorithm>

namespace {

// Types whose stored form holds no count: decoding one allocates nothing the
// file could make large.
const QVector<int> FixedSizeTypes{
    QMetaType::Bool,       QMetaType::Int,        QMetaType::UInt,      QMetaType::LongLong,  QMetaType::ULongLong,
    QMetaType::Double,     QMetaType::Float,      QMetaType::QChar,     QMetaType::QDate,     QMetaType::QTime,
    QMetaType::QPoint,     QMetaType::QPointF,    QMetaType::QSize,     QMetaType::QSizeF,    QMetaType::QRect,
    QMetaType::QRectF,     QMetaType::QLine,      QMetaType::QLineF,    QMetaType::QUuid,     QMetaType::QColor,
    QMetaType::QMatrix4x4, QMetaType::QTransform, QMetaType::QVector2D, QMetaType::QVector3D, QMetaType::QVector4D,
    QMetaType::QQuaternion};

// What is decoded: the fixed-size types, the polygon shapes store, whose
// count is checked against the bytes the value holds, and the library tiles'
// pictures, whose size is checked before they are decoded.
const QVector<int> DecodedTypes = FixedSizeTypes + QVector<int>{QMetaType::QPolygonF, QMetaType::QImage};

QString tr(const char *text)
{
    return QCoreApplication::translate("SettingsFormat", text);
}

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isSpace(char c)
{
    return isBlank(c) || c == '\n' || c == '\r';
}

// Every byte as a character, zeros included.
QString latin1(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.constData(), bytes.size());
}

// Chops the blanks the text ends in, down to `kept` characters: blanks
// written as escapes stay.
void chopTrailingBlanks(QString &text, int kept)
{
    while (text.size() > kept && (text.endsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char('\t'))))
        text.chop(1);
}

// The text in memory of its own size: a list's items, built a character at
// a time, are held as long as the picture is, many of them short.
void fitted(QString &text)
{
    if (text.capacity() > text.size())
        text = QString(text.constData(), text.size());
}

// The numbers of "@Point(1 2)" and its kind, split at blanks.
QVector<int> arguments(const QString &text, int open)
{
    QVector<int> numbers;
    const QStringList parts = text.mid(open + 1, text.size() - open - 2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &part : parts)
        numbers.append(part.toInt());
    return numbers;
}

} // namespace

QSettings::Format SettingsFormat::format()
{
    static const QSettings::Format registered = QSettings::registerFormat(QStringLiteral("ini"), &read, &write);
    return registered;
}

QSettings *SettingsFormat::unstored()
{
    // No file can lie below /dev/null, which is no folder: the object is never
    // read from or written to a file. Each has a name of its own, as settings
    // objects of one name share their values.
    static QAtomicInt count;
    return new QSettings(QStringLiteral("/dev/null/unstored-%1.ini").arg(count.fetchAndAddRelaxed(1)), format());
}

bool SettingsFormat::parse(const QByteArray &data, QSettings::SettingsMap &map, QString *error)
{
    QString section;
    int position = 0;
    int start = 0, length = 0, equals = -1;
    while (nextLine(data, position, start, length, equals)) {
        if (data.at(start) == '[') {
            const int close = data.indexOf(']', start);
            if (close < 0 || close >= start + length)
                return refuse(data, start, tr("a section name without \"]\""), error);
            const QByteArray name = data.mid(start + 1, close - start - 1).trimmed();
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                section.clear();
            else if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section = QString::fromLatin1(name.mid(1)) + QLatin1Char('/');
            else
                section = unescapedKey(name, 0, name.size()) + QLatin1Char('/');
            continue;
        }
        if (equals < 0)
            return refuse(data, start, tr("neither a section, a key with its value nor a comment"), error);
        int keyEnd = equals;
        while (keyEnd > start && isBlank(data.at(keyEnd - 1)))
            --keyEnd;
        const QString key = section + unescapedKey(data, start, keyEnd);
        bool isList = false;
        QStringList texts = unescapedValue(data, equals + 1, start + length, isList);
        bool safe = true;
        const QVariant value = isList ? toVariant(std::move(texts), key, safe) : toVariant(texts.first(), key, safe);
        if (safe)
            map.insert(key, value);
        else
            qWarning().noquote() << QStringLiteral("Damaged record: settings value \"%1\" is left out").arg(key);
    }
    // What was left out is logged; the rest of the file stands.
    return true;
}

SettingsFormat::Count SettingsFormat::count(const QByteArray &data)
{
    Count count;
    int position = 0;
    int start = 0, length = 0, equals = -1;
    while (nextLine(data, position, start, length, equals)) {
        ++count.lines;
        if (equals >= 0 && data.at(start) != '[')
            count.listItems += listCommas(data, equals + 1, start + length);
    }
    return count;
}

bool SettingsFormat::refuse(const QByteArray &data, int at, const QString &reason, QString *error)
{
    // Lines counted as the text shows them: a break is "\n", "\r\n" or a lone "\r".
    const QByteArray before = data.left(at);
    const int line = 1 + before.count('\n') + before.count('\r') - before.count("\r\n");
    if (error)
        *error = tr("line %1: %2").arg(line).arg(reason);
    return false;
}

bool SettingsFormat::read(QIODevice &device, QSettings::SettingsMap &map)
{
    QString error;
    if (parse(device.readAll(), map, &error))
        return true;
    qWarning().noquote() << QStringLiteral("Settings file not read: %1").arg(error);
    return false;
}

bool SettingsFormat::write(QIODevice &device, const QSettings::SettingsMap &map)
{
    const QByteArray bytes = compose(map);
    return device.write(bytes) == bytes.size();
}

QByteArray SettingsFormat::compose(const QSettings &settings)
{
    QSettings::SettingsMap map;
    for (const QString &key : settings.allKeys())
        map.insert(key, settings.value(key));
    return compose(map);
}

QByteArray SettingsFormat::compose(const QSettings::SettingsMap &map)
{
    // A key's section is its part before the first '/', "General" without one;
    // sections and the keys in them follow in name order.
    QMap<QString, QSettings::SettingsMap> sections;
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
        const int slash = entry.key().indexOf(QLatin1Char('/'));
        sections[slash < 0 ? QString() : entry.key().left(slash)].insert(entry.key().mid(slash + 1), entry.value());
    }
    QByteArray text;
    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        if (!text.isEmpty())
            text += '\n';
        QByteArray name;
        escapeKey(section.key(), name);
        if (name.isEmpty())
            text += "[General]";
        else if (name.compare("general", Qt::CaseInsensitive) == 0)
            text += "[%General]";
        else
            text += '[' + name + ']';
        text += '\n';
        for (auto entry = section->cbegin(); entry != section->cend(); ++entry) {
            escapeKey(entry.key(), text);
            text += '=';
            const QVariant &value = entry.value();
            if (value.userType() == QMetaType::QStringList
                || (value.userType() == QMetaType::QVariantList && value.toList().size() != 1)) {
                escapeList(value.toList(), text);
            } else {
                escapeValue(valueText(value), text);
            }
            text += '\n';
        }
    }
    return text;
}

void SettingsFormat::escapeKey(const QString &key, QByteArray &text)
{
    static const char hexDigits[] = "0123456789ABCDEF";
    for (const QChar c : key) {
        const ushort code = c.unicode();
        if (code == '/') {
            text += '\\';
        } else if ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')
                   || code == '_' || code == '-' || code == '.') {
            text += char(code);
        } else if (code <= 0xFF) {
            text += '%';
            text += hexDigits[code / 16];
            text += hexDigits[code % 16];
        } else {
            text += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                text += hexDigits[(code >> shift) & 0xF];
        }
    }
}

void SettingsFormat::escapeList(const QVariantList &values, QByteArray &text)
{
    // An empty list reads back as an invalid value, whose list is empty.
    if (values.isEmpty())
        text += "@Invalid()";
    for (int i = 0; i < values.size(); ++i) {
        if (i != 0)
            text += ", ";
        escapeValue(valueText(values.at(i)), text);
    }
}

void SettingsFormat::escapeValue(const QString &value, QByteArray &text)
{
    // Quoted when it holds a character that would end or split the value, or
    // starts or ends with a blank; characters outside printable ASCII as
    // hexadecimal escapes, a hexadecimal digit after one escaped too.
    static const QByteArray simple("\aa\bb\ff\nn\rr\tt\vv\"\"\\\\");
    const int start = text.size();
    bool needsQuotes = false;
    bool escapeDigit = false;
    for (const QChar c : value) {
        const ushort code = c.unicode();
        needsQuotes = needsQuotes || code == ';' || code == ',' || code == '=';
        if (escapeDigit && code < 0x80 && digitValue(char(code)) < 16) {
            text += "\\x" + QByteArray::number(code, 16);
            continue;
        }
        escapeDigit = false;
        const int at = code < 0x80 ? simple.indexOf(char(code)) : -1;
        if (code == 0) {
            text += "\\0";
            escapeDigit = true;
        } else if (at >= 0 && at % 2 == 0) {
            text += '\\';
            text += simple.at(at + 1);
        } else if (code <= 0x1F || code >= 0x7F) {
            text += "\\x" + QByteArray::number(code, 16);
            escapeDigit = true;
        } else {
            text += char(code);
        }
    }
    if (needsQuotes || (text.size() > start && (text.at(start) == ' ' || text.endsWith(' ')))) {
        text.insert(start, '"');
        text += '"';
    }
}

QString SettingsFormat::valueText(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray:
        return QLatin1String("@ByteArray(") + latin1(value.toByteArray()) + QLatin1Char(')');
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::QKeySequence: {
        const QString text = value.toString();
        if (text.contains(QChar::Null))
            return QLatin1String("@String(") + text + QLatin1Char(')');
        return text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text;
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QStringLiteral("@Rect(%1 %2 %3 %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    case QMetaType::QSize:
        return QStringLiteral("@Size(%1 %2)").arg(value.toSize().width()).arg(value.toSize().height());
    case QMetaType::QPoint:
        return QStringLiteral("@Point(%1 %2)").arg(value.toPoint().x()).arg(value.toPoint().y());
    default:
        break;
    }
    // Any other value as its data stream form; a date and time in the newer
    // form that keeps its time zone.
    const bool dateTime = value.userType() == QMetaType::QDateTime;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
    out << value;
    return QLatin1String(dateTime ? "@DateTime(" : "@Variant(") + latin1(bytes) + QLatin1Char(')');
}

bool SettingsFormat::nextLine(const QByteArray &data, int &position, int &start, int &length, int &equals)
{
    // A line ends at an unquoted line break or ';'. A ';' first on a line
    // makes a comment, skipped with the blanks and breaks after it; a
    // backslash keeps the character after it, so a backslash before a break
    // continues the line.
    const int size = data.size();
    bool quoted = false;
    equals = -1;
    start = position;
    while (start < size && isSpace(data.at(start)))
        ++start;
    int i = start;
    while (i < size) {
        const char c = data.at(i++);
        if (c == '=') {
            if (!quoted && equals < 0)
                equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1)
                ++start;
            else if (!quoted)
                return endLine(i - 1, position, start, length);
        } else if (c == '\\') {
            if (i < size) {
                const char next = data.at(i++);
                if (i < size && ((next == '\n' && data.at(i) == '\r') || (next == '\r' && data.at(i) == '\n')))
                    ++i;
            }
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';') {
            if (i == start + 1) {
                while (i < size && data.at(i) != '\n' && data.at(i) != '\r')
                    ++i;
                while (i < size && isSpace(data.at(i)))
                    ++i;
                start = i;
            } else if (!quoted) {
                return endLine(i - 1, position, start, length);
            }
        }
    }
    return endLine(i, position, start, length);
}

bool SettingsFormat::endLine(int end, int &position, int start, int &length)
{
    position = end;
    length = end - start;
    return length > 0;
}

int SettingsFormat::listCommas(const QByteArray &data, int from, int to)
{
    // As unescapedValue() reads the text: a backslash keeps the character
    // after it, and commas between quotes belong to the item.
    int commas = 0;
    bool quoted = false;
    for (int i = from; i < to; ++i) {
        const char c = data.at(i);
        if (c == '\\')
            ++i;
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            ++commas;
    }
    return commas;
}

QString SettingsFormat::unescapedKey(const QByteArray &data, int from, int to)
{
    QString key;
    for (int i = from; i < to; ++i) {
        const char c = data.at(i);
        if (c == '\\') {
            key += QLatin1Char('/');
            continue;
        }
        const int digits = c == '%' && i + 1 < to && data.at(i + 1) == 'U' ? 4 : 2;
        const int first = i + 1 + (digits == 4 ? 1 : 0);
        bool ok = false;
        const int code = c == '%' && first + digits <= to ? data.mid(first, digits).toInt(&ok, 16) : 0;
        if (ok) {
            key += QChar(code);
            i = first + digits - 1;
        } else {
            key += QLatin1Char(c);
        }
    }
    return key;
}

QStringList SettingsFormat::unescapedValue(const QByteArray &data, int from, int to, bool &isList)
{
    static const QByteArray simple("a\ab\bf\fn\nr\rt\tv\v\"\"\?\?''\\\\");
    QStringList texts{QString()};
    bool quoted = false;
    bool valueQuoted = false;
    int kept = 0;
    isList = false;
    int i = from;
    while (i < to && isBlank(data.at(i)))
        ++i;
    while (i < to) {
        const char c = data.at(i++);
        QString &text = texts.last();
        if (c == '"') {
            valueQuoted = true;
            quoted = !quoted;
            while (!quoted && i < to && isBlank(data.at(i)))
                ++i;
        } else if (c == ',' && !quoted) {
            if (!valueQuoted)
                chopTrailingBlanks(text, kept);
            fitted(text);
            texts.append(QString());
            isList = true;
            valueQuoted = false;
            kept = 0;
            while (i < to && isBlank(data.at(i)))
                ++i;
        } else if (c != '\\') {
            text += QLatin1Char(c);
        } else if (i < to) {
            const char e = data.at(i++);
            const int at = simple.indexOf(e);
            const int base = e == 'x' ? 16 : (e >= '0' && e <= '7' ? 8 : 0);
            if (at >= 0 && at % 2 == 0) {
                text += QLatin1Char(simple.at(at + 1));
            } else if (base != 0) {
                int code = base == 8 ? e - '0' : 0;
                const bool digits = base == 8 || (i < to && digitValue(data.at(i)) < 16);
                while (i < to && digitValue(data.at(i)) < base)
                    code = (code * base + digitValue(data.at(i++))) & 0xFFFF;
                if (digits)
                    text += QChar(code);
            } else if ((e == '\n' || e == '\r') && i < to && (data.at(i) == '\n' || data.at(i) == '\r')
                       && data.at(i) != e) {
                ++i;
            }
            kept = text.size();
        }
    }
    if (!valueQuoted)
        chopTrailingBlanks(texts.last(), kept);
    fitted(texts.last());
    return texts;
}

QVariant SettingsFormat::toVariant(const QString &text, const QString &key, bool &ok)
{
    ok = true;
    if (!text.startsWith(QLatin1Char('@')))
        return text;
    if (text.endsWith(QLatin1Char(')'))) {
        if (text.startsWith(QLatin1String("@ByteArray(")))
            return text.toLatin1().mid(11, text.size() - 12);
        if (text.startsWith(QLatin1String("@String(")))
            return text.mid(8, text.size() - 9);
        if (text.startsWith(QLatin1String("@Variant("))) {
            QDataStream stream(text.toLatin1().mid(9));
            stream.setVersion(QDataStream::Qt_4_0);
            QVariant value;
            ok =
                VariantReader::read(stream, DecodedTypes, qPrintable(QLatin1Char('"') + key + QLatin1Char('"')), value);
            return value;
        }
        const QVector<int> n = arguments(text, text.indexOf(QLatin1Char('(')));
        if (text.startsWith(QLatin1String("@Rect(")) && n.size() == 4)
            return QRect(n[0], n[1], n[2], n[3]);
        if (text.startsWith(QLatin1String("@Size(")) && n.size() == 2)
            return QSize(n[0], n[1]);
        if (text.startsWith(QLatin1String("@Point(")) && n.size() == 2)
            return QPoint(n[0], n[1]);
        if (text == QLatin1String("@Invalid()"))
            return QVariant();
    }
    return text.startsWith(QLatin1String("@@")) ? text.mid(1) : text;
}

QVariant SettingsFormat::toVariant(QStringList texts, const QString &key, bool &ok)
{
    // A list of plain strings stays a string list, its texts kept as they
    // are; one typed entry makes it a list of variants.
    ok = true;
    const bool typed = std::any_of(texts.cbegin(), texts.cend(), [](const QString &text) {
        return text.startsWith(QLatin1Char('@')) && !text.startsWith(QLatin1String("@@"));
    });
    if (!typed) {
        for (QString &text : texts) {
            if (text.startsWith(QLatin1String("@@")))
                text.remove(0, 1);
        }
        return texts;
    }
    QVariantList variants;
    variants.reserve(texts.size());
    for (const QString &text : qAsConst(texts)) {
        bool safe = true;
        variants.append(toVariant(text, key, safe));
        ok = ok && safe;
    }
    return variants;
}
