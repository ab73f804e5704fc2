#include "xkeyboard.h"

#include "process/programrunner.h"
#include "x11/xerrortrap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

XKeyboard::XKeyboard()
    : mDisplay(XOpenDisplay(nullptr))
{
}

XKeyboard::~XKeyboard()
{
    if (mDisplay)
        XCloseDisplay(mDisplay);
}

bool XKeyboard::focus(const QString &title)
{
    XErrorTrap trap(mDisplay);
    const unsigned long window = ProgramRunner::findWindow(mDisplay, title);
    if (window == 0)
        return false;
    XSetInputFocus(mDisplay, window, RevertToParent, CurrentTime);
    XSync(mDisplay, False);
    return !trap.failed();
}

void XKeyboard::control(char key)
{
    const KeyCode ctrl = XKeysymToKeycode(mDisplay, XK_Control_L);
    XTestFakeKeyEvent(mDisplay, ctrl, True, CurrentTime);
    press(KeySym(key));
    XTestFakeKeyEvent(mDisplay, ctrl, False, CurrentTime);
    XSync(mDisplay, False);
}

void XKeyboard::type(const QString &text)
{
    write(text);
    press(XK_Return);
}

void XKeyboard::write(const QString &text)
{
    for (const QChar c : text)
        press(KeySym(c.unicode()));
}

void XKeyboard::press(unsigned long symbol)
{
    const KeyCode code = XKeysymToKeycode(mDisplay, symbol);
    // On the key's second level: with Shift.
    const bool shifted = XkbKeycodeToKeysym(mDisplay, code, 0, 0) != symbol;
    const KeyCode shift = XKeysymToKeycode(mDisplay, XK_Shift_L);
    if (shifted)
        XTestFakeKeyEvent(mDisplay, shift, True, CurrentTime);
    XTestFakeKeyEvent(mDisplay, code, True, CurrentTime);
    XTestFakeKeyEvent(mDisplay, code, False, CurrentTime);
    if (shifted)
        XTestFakeKeyEvent(mDisplay, shift, False, CurrentTime);
    XSync(mDisplay, False);
}
