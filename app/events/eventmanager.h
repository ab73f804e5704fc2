/*
 * Declares the owner of the layer, tool, frame and picture hubs, which hands out raw pointers to
 * them that stay valid only while it lives.
 */
#ifndef EVENTMANAGER_H
#define EVENTMANAGER_H

#include <QObject>

#include "interfaces/interfaceevents.h"

// Creates and owns the four signal hubs and hands them out.
class EventManager : public QObject, public InterfaceEvents
{
    Q_OBJECT
    Q_INTERFACES(InterfaceEvents)

public:
    // Allocates every hub at once, so the getters never return null.
    EventManager();
    ~EventManager() override;

    EventPicture *picture() override { return mPicture; }
    EventLayer *layer() override { return mLayer; }
    EventTool *tool() override { return mTool; }
    EventFrame *frame() override { return mFrame; }

private:
    EventLayer *mLayer;
    EventTool *mTool;
    EventFrame *mFrame;
    EventPicture *mPicture;
};

#endif // EVENTMANAGER_H
