#ifndef EVENTFRAME_H
#define EVENTFRAME_H

#include <QObject>

// Carries the start of every tick's work, with the tick's global time.
class EventFrame : public QObject
{
    Q_OBJECT

signals:
    void frameBegin(qint64 time);
};

#endif // EVENTFRAME_H
