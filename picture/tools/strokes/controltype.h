#ifndef CONTROLTYPE_H
#define CONTROLTYPE_H

#include <QMetaType>

// How a stroke value follows the input sample at which it is evaluated
// (InputPoint::controlValue); the value is also the selector's item index.
enum class ControlType : int
{
    Off = 0,
    Fade = 1,
    Pressure = 2
};

Q_DECLARE_METATYPE(ControlType)

#endif // CONTROLTYPE_H
