#ifndef SHAPEBYTES_H
#define SHAPEBYTES_H

#include "picture/tools/tool.h"

#include <QByteArray>
#include <QDataStream>

// A shape's stream record as the program writes it.
inline QByteArray saved(Tool &shape)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_5);
    shape.save(stream);
    return bytes;
}

#endif // SHAPEBYTES_H
