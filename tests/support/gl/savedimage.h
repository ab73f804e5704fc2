#ifndef SAVEDIMAGE_H
#define SAVEDIMAGE_H

#include "waituntil.h"

#include "picture/render/graphicsoutput.h"

#include <QObject>
#include <QString>

// Writes the output's last finished picture to path and waits until the file
// service has written it; false when it was not.
inline bool savedImage(GraphicsOutput *output, const QString &path)
{
    QObject context;
    bool answered = false;
    QString reason;
    output->saveImage(path, &context, [&answered, &reason](const QString &why) {
        answered = true;
        reason = why;
    });
    return waitUntil([&answered]() { return answered; }) && reason.isEmpty();
}

#endif // SAVEDIMAGE_H
