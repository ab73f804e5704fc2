/*
 * Reads INI settings files into a QSettings map with a parser of its own and writes them through
 * Qt's own IniFormat. read() walks the raw bytes one line at a time with nextLine(), keeping the
 * current section as a key prefix. Each key goes through unescapedKey() and each value through
 * unescapedValue() and then toVariant(), which turns "@..." forms into typed values and passes
 * "@Variant(...)" to VariantReader, limited to DecodedTypes. A value that fails to decode is left
 * out of the map with a warning, and the rest of the file is still read. write() goes through a
 * temporary file so that its bytes are exactly what QSettings::IniFormat writes.
 */
#include "settingsformat.h"

#include "app/variantreader.h"

#include <QDataStream>
#include <QDebug>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTemporaryDir>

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

// Returns 99 for any character that is not a hex digit: that is above every base used, so the
// digit loops below stop there.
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

void chopTrailingBlanks(QString &text)
{
    while (!text.isEmpty() && (text.endsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char('\t'))))
        text.chop(1);
}

// The numbers of "@Point(1 2)" and its kind, split at blanks.
QVector<int> arguments(const QString &text, int open)
{
    // "@Point(1 2)" with open at 6: mid(7, 11 - 6 - 2 = 3) gives "1 2", so numbers is {1, 2}; a
    // part that is not a number counts as 0.
    QVector<int> numbers;
    const QStringList parts = text.mid(open + 1, text.size() - open - 2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &part : parts)
        numbers.append(part.toInt());
    return numbers;
}

} // namespace

QSettings::Format SettingsFormat::format()
{
    // The static local registers the format only once, on the first call; every later call returns
    // that same format.
    static const QSettings::Format registered = QSettings::registerFormat(QStringLiteral("ini"), &read, &write);
    return registered;
}

bool SettingsFormat::read(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray data = device.readAll();
    QString section;
    int position = 0, start = 0, length = 0, equals = -1;
    while (nextLine(data, position, start, length, equals)) {
        if (data.at(start) == '[') {
            const int close = data.indexOf(']', start);
            // A '[' line with no ']' before the line ends takes the rest of the line as the name.
            const int end = close >= 0 && close < start + length ? close : start + length;
            const QByteArray name = data.mid(start + 1, end - start - 1).trimmed();
            // "[General]" is the root, so its keys get no prefix; "[%General]" is a real group
            // named "General", stored with the '%' dropped.
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                section.clear();
            else if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section = QString::fromLatin1(name.mid(1)) + QLatin1Char('/');
            else
                section = unescapedKey(name, 0, name.size()) + QLatin1Char('/');
            continue;
        }
        // A line that is neither a header nor has an '=' is skipped.
        if (equals < 0)
            continue;
        int keyEnd = equals;
        // Blanks before '=' are not part of the key; those before the key were already skipped by
        // nextLine().
        while (keyEnd > start && isBlank(data.at(keyEnd - 1)))
            --keyEnd;
        const QString key = section + unescapedKey(data, start, keyEnd);
        bool isList = false;
        const QStringList texts = unescapedValue(data, equals + 1, start + length, isList);
        bool safe = true;
        // unescapedValue() always returns at least one string, so first() is valid even for an
        // empty value.
        const QVariant value = isList ? toVariant(texts, key, safe) : toVariant(texts.first(), key, safe);
        if (safe)
            map.insert(key, value);
        else
            qWarning().noquote() << QStringLiteral("Damaged record: settings value \"%1\" is left out").arg(key);
    }
    // What was left out is logged; the rest of the file stands.
    return true;
}

bool SettingsFormat::write(QIODevice &device, const QSettings::SettingsMap &map)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("written.ini"));
    {
        // The inner scope destroys the QSettings, so the file is complete on disk before it is
        // read back below.
        QSettings settings(path, QSettings::IniFormat);
        for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
            settings.setValue(entry.key(), entry.value());
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return false;
    }
    QFile file(path);
    // True only when the file opened and every one of its bytes reached the device.
    return file.open(QIODevice::ReadOnly) && device.write(file.readAll()) == file.size();
}

bool SettingsFormat::nextLine(const QByteArray &data, int &position, int &start, int &length, int &equals)
{
    // A line ends at an unquoted line break or ';' (a ';' first on a line
    // makes it a comment); a backslash keeps the character after it.
    const int size = data.size();
    bool quoted = false;
    equals = -1;
    start = position;
    // Blanks and line breaks are skipped first, so empty lines and the break that ended the
    // previous line do not end the reading.
    while (start < size && (isBlank(data.at(start)) || data.at(start) == '\n' || data.at(start) == '\r'))
        ++start;
    int i = start;
    while (i < size) {
        const char c = data.at(i++);
        // Only the first '=' outside quotes counts, so a value may itself hold '='.
        if (c == '=' && !quoted && equals < 0) {
            equals = i - 1;
        } else if (c == '\n' || c == '\r' || c == ';') {
            if (c == ';' && i == start + 1) {
                while (i < size && data.at(i) != '\n' && data.at(i) != '\r')
                    ++i;
                start = i;
            } else if (!quoted) {
                // Stepping back leaves position on the break, which the next call skips as leading
                // whitespace.
                --i;
                break;
            }
        } else if (c == '\\' && i < size) {
            // A backslash takes the next byte as it is; a CR LF or LF CR pair after it is taken
            // whole, so an escaped line break continues the line.
            const char next = data.at(i++);
            if (i < size && ((next == '\n' && data.at(i) == '\r') || (next == '\r' && data.at(i) == '\n')))
                ++i;
        } else if (c == '"') {
            quoted = !quoted;
        }
    }
    position = i;
    length = i - start;
    return length > 0;
}

QString SettingsFormat::unescapedKey(const QByteArray &data, int from, int to)
{
    QString key;
    for (int i = from; i < to; ++i) {
        const char c = data.at(i);
        if (c == '\\') {
            // A backslash in a key is read as '/', the group separator.
            key += QLatin1Char('/');
            continue;
        }
        // "%UXXXX" takes four hex digits after the 'U', "%XX" two; when they do not parse, the '%'
        // is kept as an ordinary character.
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
    // Starting with one empty string means an empty value gives {""}, never an empty list.
    QStringList texts{QString()};
    bool quoted = false;
    bool valueQuoted = false;
    isList = false;
    int i = from;
    while (i < to && isBlank(data.at(i)))
        ++i;
    while (i < to) {
        const char c = data.at(i++);
        QString &text = texts.last();
        if (c == '"') {
            // Once an item held a quote, its trailing blanks are kept, as they may have been
            // quoted.
            valueQuoted = true;
            quoted = !quoted;
            while (!quoted && i < to && isBlank(data.at(i)))
                ++i;
        } else if (c == ',' && !quoted) {
            if (!valueQuoted)
                chopTrailingBlanks(text);
            texts.append(QString());
            isList = true;
            valueQuoted = false;
            while (i < to && isBlank(data.at(i)))
                ++i;
        } else if (c != '\\') {
            text += QLatin1Char(c);
        } else if (i < to) {
            const char e = data.at(i++);
            const int at = simple.indexOf(e);
            // "\x" starts a hex code and "\0" to "\7" an octal one; any other unknown escape adds
            // nothing.
            const int base = e == 'x' ? 16 : (e >= '0' && e <= '7' ? 8 : 0);
            // Only an even index counts as a match, since the table holds each escape letter
            // followed by the character it stands for.
            if (at >= 0 && at % 2 == 0) {
                text += QLatin1Char(simple.at(at + 1));
            } else if (base != 0) {
                int code = base == 8 ? e - '0' : 0;
                // "\x" with no hex digit after it adds nothing.
                const bool digits = base == 8 || (i < to && digitValue(data.at(i)) < 16);
                while (i < to && digitValue(data.at(i)) < base)
                    code = (code * base + digitValue(data.at(i++))) & 0xFFFF;
                if (digits)
                    text += QChar(code);
            } else if ((e == '\n' || e == '\r') && i < to && (data.at(i) == '\n' || data.at(i) == '\r')
                       && data.at(i) != e) {
                ++i;
            }
        }
    }
    if (!valueQuoted)
        chopTrailingBlanks(texts.last());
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
        if (text.startsWith(QLatin1String("@Variant("))) {
            QDataStream stream(text.toLatin1().mid(9));
            // QSettings' INI writer stores "@Variant(...)" values in the Qt 4.0 stream format, so
            // the same version is set for reading.
            stream.setVersion(QDataStream::Qt_4_0);
            QVariant value;
            // ok becomes false when VariantReader refuses the value, and read() then leaves the
            // key out.
            ok =
                VariantReader::read(stream, DecodedTypes, qPrintable(QLatin1Char('"') + key + QLatin1Char('"')), value);
            return value;
        }
        const QVector<int> n = arguments(text, text.indexOf(QLatin1Char('(')));
        // A Rect, Size or Point with the wrong count of numbers is not matched and stays as text.
        if (text.startsWith(QLatin1String("@Rect(")) && n.size() == 4)
            return QRect(n[0], n[1], n[2], n[3]);
        if (text.startsWith(QLatin1String("@Size(")) && n.size() == 2)
            return QSize(n[0], n[1]);
        if (text.startsWith(QLatin1String("@Point(")) && n.size() == 2)
            return QPoint(n[0], n[1]);
        if (text == QLatin1String("@Invalid()"))
            return QVariant();
    }
    // "@@x" gives "@x"; any other "@..." form not matched above stays as written.
    return text.startsWith(QLatin1String("@@")) ? text.mid(1) : text;
}

QVariant SettingsFormat::toVariant(const QStringList &texts, const QString &key, bool &ok)
{
    // A list of plain strings stays a string list; one typed entry makes it
    // a list of variants.
    ok = true;
    QStringList strings;
    QVariantList variants;
    bool typed = false;
    for (const QString &text : texts) {
        // One entry starting with '@' but not "@@", as in {"a", "@Point(1 2)"}, makes the whole
        // result a QVariantList.
        typed = typed || (text.startsWith(QLatin1Char('@')) && !text.startsWith(QLatin1String("@@")));
        bool safe = true;
        variants.append(toVariant(text, key, safe));
        // If any one entry is refused, ok is false and read() leaves out the whole list.
        ok = ok && safe;
        strings.append(text.startsWith(QLatin1String("@@")) ? text.mid(1) : text);
    }
    return typed ? QVariant(variants) : QVariant(strings);
}
