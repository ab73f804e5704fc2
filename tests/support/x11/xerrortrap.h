#ifndef XERRORTRAP_H
#define XERRORTRAP_H

// Keeps the errors of one X display's requests from ending the process for
// as long as it lives: a window another program dropped between two requests
// only makes the request fail. Xlib has one error handler for the whole
// process, so the outermost trap installs its own, which hands the errors of
// other displays (a toolkit's own connection) to the handler it replaced;
// each trap waits for the server's answers at its end, and the outermost then
// puts that handler back. For requests made on the GUI thread; traps nest.
class XErrorTrap
{
public:
    explicit XErrorTrap(struct _XDisplay *display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap &) = delete;
    XErrorTrap &operator=(const XErrorTrap &) = delete;

    // Whether a request made on the display since the trap was set failed;
    // waits for the server's answers first.
    bool failed();

private:
    // Xlib's error handler while a trap is set.
    struct Handler;

    struct _XDisplay *mDisplay;
    XErrorTrap *mOuter;
    bool mFailed = false;
};

#endif // XERRORTRAP_H
