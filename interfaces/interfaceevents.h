#ifndef INTERFACEEVENTS_H
#define INTERFACEEVENTS_H

#include <QtPlugin>

class EventFrame;
class EventLayer;
class EventPicture;
class EventTool;

// Hands out the signal hubs through which parts and plug-ins learn about
// changes to the picture without knowing who makes them.
class InterfaceEvents
{
public:
    virtual ~InterfaceEvents() {}

    virtual EventPicture *picture() = 0;
    virtual EventLayer *layer() = 0;
    virtual EventTool *tool() = 0;
    virtual EventFrame *frame() = 0;
};

#define InterfaceEvents_iid "com.dorvex.Quenwick.InterfaceEvents/1.1"
Q_DECLARE_INTERFACE(InterfaceEvents, InterfaceEvents_iid)

#endif // INTERFACEEVENTS_H
