#ifndef XKEYBOARD_H
#define XKEYBOARD_H

#include <QString>

struct _XDisplay;
class ProgramRunner;

// Keys typed into a program's windows through the XTest extension, on a line
// of its own to the display.
class XKeyboard
{
public:
    XKeyboard();
    ~XKeyboard();
    XKeyboard(const XKeyboard &) = delete;
    XKeyboard &operator=(const XKeyboard &) = delete;

    bool isValid() const { return mDisplay != nullptr; }
    // Gives the keyboard to the first mapped window of that title.
    bool focus(const QString &title);
    // Gives the keyboard to the program's main window, titled by the picture
    // or untitled, once it is there: empty then, else what the display and
    // the program's log showed, for the test's message.
    QString focusMainWindow(const ProgramRunner &runner, const QString &picture, int timeoutMs = 20000);
    // The display's top-level windows (title, process, whether mapped), the
    // one with the keyboard and why a focus last failed, for a failing test
    // to say what it saw.
    QString describeWindows() const;
    // A key with Ctrl held ("o" for Ctrl+O).
    void control(char key);
    // The text's characters (printable ASCII: their key symbols are their
    // codes), then Return.
    void type(const QString &text);
    // The text's characters alone.
    void write(const QString &text);
    // One key, with Shift when its symbol is on the key's second level.
    void press(unsigned long symbol);

private:
    struct _XDisplay *mDisplay;
    // Why focus() last answered false.
    QString mLastFailure;
};

#endif // XKEYBOARD_H
