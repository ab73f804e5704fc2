#ifndef INTERFACEVIEWPORT_H
#define INTERFACEVIEWPORT_H

#include <QtPlugin>

// One view of the output window; other parts cast it to what they need.
class InterfaceViewport
{
public:
    virtual ~InterfaceViewport() {}
};

#define InterfaceViewport_iid "com.dorvex.Quenwick.InterfaceViewport/1.0"
Q_DECLARE_INTERFACE(InterfaceViewport, InterfaceViewport_iid)

#endif // INTERFACEVIEWPORT_H
