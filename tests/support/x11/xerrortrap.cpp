#include "xerrortrap.h"

#include <X11/Xlib.h>

namespace {

XErrorTrap *innermost = nullptr;
// The handler that was there before the outermost trap.
XErrorHandler replaced = nullptr;

// Until the server has answered every request sent: their errors have come then.
void settle(Display *display)
{
    if (LastKnownRequestProcessed(display) != NextRequest(display) - 1)
        XSync(display, False);
}

} // namespace

struct XErrorTrap::Handler
{
    static int handle(Display *display, XErrorEvent *error)
    {
        for (XErrorTrap *trap = innermost; trap; trap = trap->mOuter) {
            if (trap->mDisplay == display) {
                trap->mFailed = true;
                return 0;
            }
        }
        return replaced ? replaced(display, error) : 0;
    }
};

XErrorTrap::XErrorTrap(Display *display)
    : mDisplay(display)
    , mOuter(innermost)
{
    // Requests made before the trap answer to the handler they were made under.
    settle(mDisplay);
    if (!mOuter)
        replaced = XSetErrorHandler(Handler::handle);
    innermost = this;
}

XErrorTrap::~XErrorTrap()
{
    settle(mDisplay);
    innermost = mOuter;
    if (!mOuter)
        XSetErrorHandler(replaced);
}

bool XErrorTrap::failed()
{
    settle(mDisplay);
    return mFailed;
}
