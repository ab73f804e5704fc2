#ifndef STARTUPCHECKS_H
#define STARTUPCHECKS_H

#include <QString>
#include <QStringList>

class QSettings;

// What the program checks of its own files as it starts, so that a problem is
// said instead of settings being lost or messages dropped in silence.
class StartupChecks
{
public:
    // When the settings file cannot be parsed, copies it beside itself as
    // "<name>.unreadable" (a number added while that name is taken) and warns,
    // before anything writes the file again. The copy's path, or empty.
    static QString keepUnreadableSettings(QSettings &settings);
    // What keeps the data folder or the log file from being written, one
    // sentence each; empty when nothing does.
    static QStringList fileProblems(const QString &dataPath, const QString &logPath);
};

#endif // STARTUPCHECKS_H
