#ifndef SETTINGSFORMAT_H
#define SETTINGSFORMAT_H

#include <QSettings>

// The INI form of records and settings, read safely. Qt decodes every
// "@Variant(...)" value of a group as soon as one key of it is read, and for a
// list type reserves whatever count the value claims; so before Qt sees a
// file, each such value is checked here: only types of a fixed size are let
// through, and the line of any other is dropped with a warning. Files are the
// same as QSettings::IniFormat writes them.
class SettingsFormat
{
public:
    // The format to open such files with, registered on first use.
    static QSettings::Format format();

    // The text with every line dropped whose "@Variant(...)" value holds a
    // type that is not of a fixed size; continued lines are joined first.
    static QByteArray checked(const QByteArray &text);

private:
    static bool read(QIODevice &device, QSettings::SettingsMap &map);
    static bool write(QIODevice &device, const QSettings::SettingsMap &map);
    static QByteArray joinContinuedLines(const QByteArray &text);
    // The type of the variant whose escaped bytes start at position from;
    // UnknownType when they do not name one.
    static int variantType(const QByteArray &line, int from);
    static QByteArray unescaped(const QByteArray &line, int from);
};

#endif // SETTINGSFORMAT_H
