#ifndef TOOL_H
#define TOOL_H

#include "interfaces/interfacetool.h"

#include <QObject>

// The base class of every shape.
class Tool : public QObject, public InterfaceTool
{
};

#endif // TOOL_H
