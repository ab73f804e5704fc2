/*
 * Each read fails with "Reading stopped" once PoolTasks::stopping() holds; otherwise QFile reads.
 */
#include "stoppingfile.h"

#include "app/pooltasks.h"

qint64 StoppingFile::readData(char *data, qint64 maxSize)
{
    if (PoolTasks::stopping()) {
        setErrorString(QStringLiteral("Reading stopped"));
        return -1;
    }
    return QFile::readData(data, maxSize);
}
