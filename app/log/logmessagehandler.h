#ifndef LOGMESSAGEHANDLER_H
#define LOGMESSAGEHANDLER_H

#include <QString>
#include <QtGlobal>

// Writes every message of the process to stderr and appends it to the log file
// "<application name>.log" in the data folder. Keeps no state, so it may be
// entered from any thread and works before and after the application object.
void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// The log file's full path, from the static application name and data folder.
QString logFilePath();

#endif // LOGMESSAGEHANDLER_H
