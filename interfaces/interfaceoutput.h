#ifndef INTERFACEOUTPUT_H
#define INTERFACEOUTPUT_H

#include <QtPlugin>

class InterfaceViewport;

// The output window as other parts and the plug-ins see it.
class InterfaceOutput
{
public:
    virtual ~InterfaceOutput() {}

    // The first viewport; null when there is none.
    virtual InterfaceViewport *viewport() = 0;
};

#define InterfaceOutput_iid "com.dorvex.Quenwick.InterfaceOutput/1.0"
Q_DECLARE_INTERFACE(InterfaceOutput, InterfaceOutput_iid)

#endif // INTERFACEOUTPUT_H
