#ifndef SETTINGSFORMAT_H
#define SETTINGSFORMAT_H

#include <QSettings>
#include <QStringList>

// The INI form of records and settings, read safely. Qt's own INI reader
// decodes every "@Variant(...)" value of a group as soon as one key of it is
// read, and for a list type reserves whatever count the value claims. This
// format reads the same files (as QSettings::IniFormat writes them) with a
// reader of its own that decodes a variant only when its type has a fixed
// size, or is a polygon whose count fits the bytes it holds; any other is
// left out with a warning. Writing is Qt's.
class SettingsFormat
{
public:
    // The format to open such files with, registered on first use.
    static QSettings::Format format();

private:
    static bool read(QIODevice &device, QSettings::SettingsMap &map);
    static bool write(QIODevice &device, const QSettings::SettingsMap &map);

    // One line of the file: where it starts, how long it is, where its first
    // unquoted '=' is (-1 without one); false at the end of the data.
    static bool nextLine(const QByteArray &data, int &position, int &start, int &length, int &equals);
    // A section name or key, "%XX" and "%UXXXX" escapes decoded, '\' read as '/'.
    static QString unescapedKey(const QByteArray &data, int from, int to);
    // A value's text, escapes decoded: one string, or a list where unquoted
    // commas split it.
    static QStringList unescapedValue(const QByteArray &data, int from, int to, bool &isList);
    static QVariant toVariant(const QString &text, const QString &key, bool &ok);
    static QVariant toVariant(const QStringList &texts, const QString &key, bool &ok);
};

#endif // SETTINGSFORMAT_H
