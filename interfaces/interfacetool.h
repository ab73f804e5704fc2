#ifndef INTERFACETOOL_H
#define INTERFACETOOL_H

#include <QtPlugin>

// A shape as the rest of the program and the plug-ins hold it.
class InterfaceTool
{
public:
    virtual ~InterfaceTool() {}
};

#define InterfaceTool_iid "com.dorvex.Quenwick.InterfaceTool/1.1"
Q_DECLARE_INTERFACE(InterfaceTool, InterfaceTool_iid)

#endif // INTERFACETOOL_H
