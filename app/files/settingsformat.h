#ifndef SETTINGSFORMAT_H
#define SETTINGSFORMAT_H

#include <QSettings>
#include <QStringList>

// The INI form of records and settings, read safely and written whole. Qt's
// own INI reader decodes every "@Variant(...)" value of a group as soon as one
// key of it is read, and for a list type reserves whatever count the value
// claims. This format reads every line form of the files QSettings::IniFormat
// reads (comments, blank lines, quoting, continued lines) with a reader of its
// own that decodes a variant only when its type has a fixed size, or is a
// polygon whose count fits the bytes it holds; any other is left out with a
// warning. It writes them byte for byte as QSettings::IniFormat does, into
// memory, so the caller decides how the bytes reach the disk.
class SettingsFormat
{
public:
    // The format to open such files with, registered on first use.
    static QSettings::Format format();
    // A new settings object of this format that lives in memory only.
    static QSettings *unstored();

    // Reads the text into map; false with the line and the reason in error
    // ("line 3: ...") when a line is none of the forms of the format.
    static bool parse(const QByteArray &data, QSettings::SettingsMap &map, QString *error = nullptr);
    // What parse() makes of the text, counted in one pass that allocates
    // nothing: its lines (sections, values and what it refuses), at most one
    // value each, and the items of the values' lists, each a text of its own.
    struct Count
    {
        qint64 lines = 0;
        // Of each list, the items after its first.
        qint64 listItems = 0;
    };
    static Count count(const QByteArray &data);
    // The text of the keys and values as QSettings::IniFormat writes it.
    static QByteArray compose(const QSettings::SettingsMap &map);
    // The text of every key of the settings.
    static QByteArray compose(const QSettings &settings);

private:
    static bool read(QIODevice &device, QSettings::SettingsMap &map);
    static bool write(QIODevice &device, const QSettings::SettingsMap &map);
    static bool refuse(const QByteArray &data, int at, const QString &reason, QString *error);

    // One line of the file: where it starts, how long it is, where its first
    // unquoted '=' is (-1 without one); false at the end of the data.
    static bool nextLine(const QByteArray &data, int &position, int &start, int &length, int &equals);
    static bool endLine(int end, int &position, int start, int &length);
    // The commas of a value's text that split it into a list's items.
    static int listCommas(const QByteArray &data, int from, int to);
    // A section name or key, "%XX" and "%UXXXX" escapes decoded, '\' read as '/'.
    static QString unescapedKey(const QByteArray &data, int from, int to);
    // A value's text, escapes decoded: one string, or a list where unquoted
    // commas split it.
    static QStringList unescapedValue(const QByteArray &data, int from, int to, bool &isList);
    static QVariant toVariant(const QString &text, const QString &key, bool &ok);
    static QVariant toVariant(QStringList texts, const QString &key, bool &ok);

    static void escapeKey(const QString &key, QByteArray &text);
    static void escapeList(const QVariantList &values, QByteArray &text);
    static void escapeValue(const QString &value, QByteArray &text);
    // A value as one text: plain for strings and numbers, typed ("@Point(...)",
    // "@Variant(...)") otherwise.
    static QString valueText(const QVariant &value);
};

#endif // SETTINGSFORMAT_H
