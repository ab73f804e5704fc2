/*
 * Drives the keyboard through XTest over a display connection of its own. focus() finds a mapped
 * window by title through ProgramRunner and sets input focus under an XErrorTrap, so a window that
 * vanishes in between only makes it fail and record why. press() maps a key symbol to a keycode
 * and wraps it in Shift when needed; write(), type() and control() all go through press().
 * describeWindows() reports what the display holds, for a failing test's message.
 */
#include "xkeyboard.h"

#include "process/programrunner.h"
#include "x11/xerrortrap.h"

#include <QStringList>
#include <QTest>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// XOpenDisplay gives null when no display can be reached; isValid() reports that.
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
    if (window == 0) {
        mLastFailure = QStringLiteral("no mapped window titled \"%1\"").arg(title);
        return false;
    }
    // The sync makes the server act on the request now, so a refusal arrives as an error the trap
    // records.
    XSetInputFocus(mDisplay, window, RevertToParent, CurrentTime);
    XSync(mDisplay, False);
    if (trap.failed())
        mLastFailure = QStringLiteral("the display refused the keyboard to 0x%1").arg(window, 0, 16);
    return !trap.failed();
}

QString XKeyboard::focusMainWindow(const ProgramRunner &runner, const QString &picture, int timeoutMs)
{
    // qWaitFor keeps retrying, processing events between tries, until a title matches or time runs
    // out. The bracketed picture title is tried before the bare one. When both fail, mLastFailure
    // names the bare title, because that attempt was the last.
    const bool focused = QTest::qWaitFor(
        [&]() { return focus(QStringLiteral("[%1]").arg(picture)) || focus(QStringLiteral("Quenwick v1.5.1")); },
        timeoutMs);
    return focused ? QString() : describeWindows() + QLatin1Char('\n') + runner.logTail();
}

QString XKeyboard::describeWindows() const
{
    // A window that goes away while it is being listed only makes describeWindow() answer false,
    // so it is left out of the lines.
    XErrorTrap trap(mDisplay);
    QStringList lines;
    for (const unsigned long window : ProgramRunner::topLevelWindows(mDisplay)) {
        ProgramRunner::TopWindow facts;
        if (ProgramRunner::describeWindow(mDisplay, window, facts))
            lines << QStringLiteral("0x%1 \"%2\" of process %3%4")
                         .arg(window, 0, 16)
                         .arg(facts.title)
                         .arg(facts.processId)
                         .arg(facts.mapped ? QString() : QStringLiteral(", not mapped"));
    }
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(mDisplay, &focused, &revert);
    lines << QStringLiteral("the keyboard is at 0x%1; last failure: %2").arg(focused, 0, 16).arg(mLastFailure);
    return lines.join(QLatin1Char('\n'));
}

void XKeyboard::control(char key)
{
    const KeyCode ctrl = XKeysymToKeycode(mDisplay, XK_Control_L);
    XTestFakeKeyEvent(mDisplay, ctrl, True, CurrentTime);
    // For an ASCII character the key symbol equals its code: 'o' becomes XK_o.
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
    // This holds only for characters whose key symbol equals their code, such as printable ASCII.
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
    // Waits until the server has taken the events before returning.
    XSync(mDisplay, False);
}
