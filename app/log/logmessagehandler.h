#ifndef LOGMESSAGEHANDLER_H
#define LOGMESSAGEHANDLER_H

#include <QString>
#include <QtGlobal>

// Writes every message of the process to stderr and appends it to the log file
// "<application name>.log" in the data folder. It may be entered from any
// thread and works before and after the application object.
void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Logs the program's last line as a debug message: threads still ending
// after it write to stderr only, so it stays the log file's last line.
void logLastLine(const QString &message);

// The log file's full path, from the static application name and data folder.
QString logFilePath();

#endif // LOGMESSAGEHANDLER_H
