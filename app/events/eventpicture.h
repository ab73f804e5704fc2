#ifndef EVENTPICTURE_H
#define EVENTPICTURE_H

#include <QObject>

// Carries changes of the picture as a whole.
class EventPicture : public QObject
{
    Q_OBJECT

signals:
    void newPicture();
};

#endif // EVENTPICTURE_H
