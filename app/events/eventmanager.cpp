/*
 * Creates the four signal hubs unparented at construction and deletes them explicitly in the
 * destructor, because no QObject parent frees them.
 */
#include "eventmanager.h"

#include "eventframe.h"
#include "eventlayer.h"
#include "eventpicture.h"
#include "eventtool.h"

EventManager::EventManager()
    : mLayer(new EventLayer())
    , mTool(new EventTool())
    , mFrame(new EventFrame())
    , mPicture(new EventPicture())
{
}

EventManager::~EventManager()
{
    delete mLayer;
    delete mTool;
    delete mFrame;
    delete mPicture;
}
