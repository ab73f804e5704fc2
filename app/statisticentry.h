#ifndef STATISTICENTRY_H
#define STATISTICENTRY_H

#include <QString>
#include <QtGlobal>

// One named statistic of the running status report: how often a value was
// recorded and the sum of the values.
struct StatisticEntry
{
    QString name;
    int count = 0;
    qint64 sum = 0;
};

#endif // STATISTICENTRY_H
