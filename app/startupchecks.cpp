/*
 * Checks made at start-up on the program's own files: keeping a copy of a settings file that fails
 * to parse, and listing the reasons the data folder or log file cannot be written.
 */
#include "startupchecks.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

QString StartupChecks::keepUnreadableSettings(QSettings &settings)
{
    // Every group is parsed now, so a damaged line anywhere shows.
    settings.allKeys();
    // Only a parse error leads to a copy; an access error or a clean read returns empty.
    if (settings.status() != QSettings::FormatError)
        return QString();
    const QString original = settings.fileName();
    QString copy = original + QStringLiteral(".unreadable");
    // ".unreadable" is tried first, then ".unreadable-1", "-2" and so on, until no file has that
    // name.
    for (int n = 1; QFile::exists(copy); ++n)
        copy = original + QStringLiteral(".unreadable-%1").arg(n);
    if (!QFile::copy(original, copy)) {
        qWarning().noquote() << QStringLiteral("The settings file %1 cannot be read in full, and no copy of it "
                                               "could be kept; what cannot be read is lost when the program ends")
                                    .arg(original);
        return QString();
    }
    qWarning().noquote() << QStringLiteral("The settings file %1 cannot be read in full; it is kept as %2 and "
                                           "the settings that could be read are used")
                                .arg(original, copy);
    return copy;
}

QStringList StartupChecks::fileProblems(const QString &dataPath, const QString &logPath)
{
    QStringList problems;
    const QFileInfo data(dataPath);
    // isDir() is false both when the path is missing and when it is a file.
    if (!data.isDir())
        problems << QStringLiteral("The data folder %1 cannot be made: presets, plug-ins and the log are not kept")
                        .arg(dataPath);
    else if (!data.isWritable())
        problems << QStringLiteral("The data folder %1 cannot be written: presets, plug-ins and the log are not kept")
                        .arg(dataPath);
    if (QFileInfo(logPath).isDir())
        problems << QStringLiteral("The log file %1 is a folder: messages go to the terminal only").arg(logPath);
    return problems;
}
