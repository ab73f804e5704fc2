#ifndef CONTROLTYPE_H
#define CONTROLTYPE_H

// How a stroke value follows the input sample at which it is evaluated
// (InputPoint::controlValue); the value is also the selector's item index.
enum class ControlType : int
{
    Off = 0,
    Fade = 1,
    Pressure = 2
};

#endif // CONTROLTYPE_H
