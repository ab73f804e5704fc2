#ifndef INTERFACELAYER_H
#define INTERFACELAYER_H

#include <QtPlugin>

// A layer as the rest of the program and the plug-ins hold it.
class InterfaceLayer
{
public:
    virtual ~InterfaceLayer() {}
};

#define InterfaceLayer_iid "com.dorvex.Quenwick.InterfaceLayer/1.0"
Q_DECLARE_INTERFACE(InterfaceLayer, InterfaceLayer_iid)

#endif // INTERFACELAYER_H
