#ifndef GLOBALTIMER_H
#define GLOBALTIMER_H

#include <QObject>

// Carries the three per-tick signals, each with the tick's global time in ms.
class GlobalTimer : public QObject
{
    Q_OBJECT

signals:
    void frameStart(qint64 time);
    void frameProcess(qint64 time);
    void frameEnd(qint64 time);
};

#endif // GLOBALTIMER_H
