/*
 * Drives the built executable as a child process in a private temporary root, with an environment
 * from TestEnvironment, and reads its log from the data folder under that environment's
 * XDG_DATA_HOME. Waits poll every 50 ms, rereading the whole log or the X window list, and stop
 * early once the process is no longer running. Window work opens its own X connection on each poll
 * and finds the program's mapped top-level windows by _NET_WM_PID and title. It sends close or
 * move and resize client messages as a window manager or pager would. Static helpers take a
 * caller's Display, so tests can inspect and place any program's windows.
 */
#include "programrunner.h"

#include "testenvironment.h"
#include "x11/xerrortrap.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <functional>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Counts the mapped top-level windows of a process (through _NET_WM_PID) whose
// title passes the test; with `sendDelete` each is sent the WM_DELETE_WINDOW message
// that a window manager sends on a close click; with `shot` the first one's
// pixels are read into it.
int findProcessWindows(qint64 pid, const std::function<bool(const QString &)> &titleMatches, bool sendDelete,
                       QImage *shot = nullptr)
{
    // A fresh connection on each call, closed at the end, so each poll sees the windows as they
    // are now; no display means no windows found.
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    int found = 0;
    {
        // The trap's scope covers only the X requests and ends before XCloseDisplay.
        XErrorTrap trap(display);
        const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
        const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
        for (const unsigned long window : ProgramRunner::topLevelWindows(display)) {
            ProgramRunner::TopWindow facts;
            // A window made but not shown yet is no window to the user: a close
            // sent to it before the program shows it would be lost.
            if (!ProgramRunner::describeWindow(display, window, facts) || !facts.mapped || facts.processId != pid
                || !titleMatches(facts.title))
                continue;
            // Only the first matching window is captured; later matches are still counted, and
            // with sendDelete each of them is sent the close too.
            if (shot && found == 0)
                *shot = ProgramRunner::windowPixels(display, window);
            ++found;
            if (!sendDelete)
                continue;
            // A WM_PROTOCOLS client message: data.l[0] names the protocol and data.l[1] the time;
            // an empty event mask sends it to the client that made the window.
            XEvent event = {};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = long(deleteWindow);
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, window, False, NoEventMask, &event);
        }
    }
    XCloseDisplay(display);
    return found;
}

// The program's window at or below a window of the root: a window manager
// marks each window it manages with WM_STATE and puts it into a frame of its
// own. 0 when there is none (no manager runs, or the window is none of its).
Window clientWindow(Display *display, Window window)
{
    // A zero-length read (offset 0, length 0) is enough, because only the returned type is needed:
    // it is None when the property does not exist.
    const Atom state = XInternAtom(display, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, state, 0, 0, False, AnyPropertyType, &type, &format, &items, &after, &data)
        == Success) {
        if (data)
            XFree(data);
        if (type != None)
            return window;
    }
    // Depth first through the children, and the first match wins.
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return 0;
    Window client = 0;
    // For example, a frame F under the root with children D (decoration) and C (carrying
    // WM_STATE): D yields 0, C yields C, and the loop stops there.
    for (unsigned int i = 0; i < count && !client; ++i)
        client = clientWindow(display, children[i]);
    if (children)
        XFree(children);
    return client;
}

} // namespace

// mRoot is declared before mEnvironment, so it is built first and its path already exists here.
ProgramRunner::ProgramRunner()
    : mEnvironment(TestEnvironment::childEnvironment(mRoot.path()))
{
    // Removed so the child does not inherit this test's own platform setting.
    mEnvironment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    mProcess.setProcessEnvironment(mEnvironment);
    // QSettings writes the file when it is destroyed at the end of this constructor, so the first
    // start already finds the start-up dialog marked seen.
    QSettings settings(settingsFile(), QSettings::IniFormat);
    TestEnvironment::markStartupDialogSeen(settings);
}

QString ProgramRunner::dataFolder() const
{
    // Both paths follow the child's environment, not this process's.
    return mEnvironment.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/Vaskmere/Quenwick");
}

QString ProgramRunner::settingsFile() const
{
    return mEnvironment.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/Vaskmere/Quenwick.conf");
}

QString ProgramRunner::logFile() const
{
    return dataFolder() + QStringLiteral("/Quenwick.log");
}

QStringList ProgramRunner::logLines() const
{
    // A missing log (program not started, or not yet writing) reads as no lines rather than as a
    // failure.
    QFile file(logFile());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringList();
    // Empty lines are dropped, so a trailing newline adds nothing.
    return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString ProgramRunner::logTail(int lines) const
{
    QStringList said = logLines();
    said.erase(std::remove_if(said.begin(), said.end(),
                              [](const QString &line) { return line.startsWith(QLatin1String("[DEBUG]")); }),
               said.end());
    return said.mid(std::max(0, said.size() - lines)).join(QLatin1Char('\n'));
}

bool ProgramRunner::start(const QStringList &arguments)
{
    return startThrough(QStringList(), arguments);
}

bool ProgramRunner::startThrough(const QStringList &command, const QStringList &arguments)
{
    // Set again before each start, so changes made through environment() after construction reach
    // the child.
    mProcess.setProcessEnvironment(mEnvironment);
    // Files the program writes into its working folder (the exit screenshot) stay in ours.
    mProcess.setWorkingDirectory(root());
    const QString folder = mApplicationFolder.isEmpty() ? QCoreApplication::applicationDirPath() : mApplicationFolder;
    // The executable's path goes after the wrapper's words: with command {sh, wrap.sh}, sh runs
    // with wrap.sh, folder/Quenwick and then the caller's arguments. Without a command, the
    // executable itself is the first word.
    const QStringList words = command + QStringList{folder + QStringLiteral("/Quenwick")} + arguments;
    mProcess.start(words.first(), words.mid(1));
    // Ten seconds to start; also false when the program cannot be run at all.
    return mProcess.waitForStarted(10000);
}

bool ProgramRunner::waitForLog(const QString &text, int timeoutMs)
{
    return waitForLines(
        [&text](const QStringList &lines) {
            return std::any_of(lines.begin(), lines.end(),
                               [&text](const QString &line) { return line.contains(text); });
        },
        timeoutMs);
}

bool ProgramRunner::waitForLines(const std::function<bool(const QStringList &)> &holds, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The test is checked before the state, so a line written just before the exit still counts;
    // after that, a stopped process cannot add lines.
    while (timer.elapsed() < timeoutMs) {
        if (holds(logLines()))
            return true;
        if (mProcess.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(50);
    }
    return false;
}

bool ProgramRunner::isMainWindowTitle(const QString &title)
{
    return title.startsWith(QStringLiteral("Quenwick v")) || title.startsWith(QLatin1Char('['));
}

bool ProgramRunner::closeMainWindow(int timeoutMs)
{
    // The exit wait gets its own full timeout once the close was sent.
    return closeWindow(isMainWindowTitle, timeoutMs) && waitForExit(timeoutMs);
}

bool ProgramRunner::closeWindow(const std::function<bool(const QString &)> &titleMatches, int timeoutMs)
{
    return pollWindows(titleMatches, true, timeoutMs);
}

bool ProgramRunner::waitForWindow(const std::function<bool(const QString &)> &titleMatches, int timeoutMs)
{
    return pollWindows(titleMatches, false, timeoutMs);
}

bool ProgramRunner::pollWindows(const std::function<bool(const QString &)> &titleMatches, bool sendDelete,
                                int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The window may not be mapped yet: look again until it is.
    while (timer.elapsed() < timeoutMs && mProcess.state() != QProcess::NotRunning) {
        if (findProcessWindows(mProcess.processId(), titleMatches, sendDelete) > 0)
            return true;
        QThread::msleep(50);
    }
    return false;
}

QVector<unsigned long> ProgramRunner::topLevelWindows(Display *display)
{
    XErrorTrap trap(display);
    // root is reused as XQueryTree's output, which names the same root.
    Window root = DefaultRootWindow(display);
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    QVector<unsigned long> windows;
    if (XQueryTree(display, root, &root, &parent, &children, &count)) {
        windows.reserve(int(count));
        for (unsigned int i = 0; i < count; ++i) {
            // Each child of the root is replaced by the managed client window inside it when there
            // is one; without a window manager, the child itself is kept.
            const Window client = clientWindow(display, children[i]);
            windows.append(client ? client : children[i]);
        }
        XFree(children);
    }
    return windows;
}

bool ProgramRunner::describeWindow(Display *display, unsigned long window, TopWindow &facts)
{
    XErrorTrap trap(display);
    // Reset first, so a failed call leaves no values from an earlier window.
    facts = TopWindow();
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return false;
    // Only IsViewable counts: a window mapped under an unmapped parent is IsUnviewable and is
    // treated as not mapped.
    facts.mapped = attributes.map_state == IsViewable;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    // Asks for one 32-bit CARDINAL; Xlib returns format-32 data as an array of long, hence the
    // read through unsigned long.
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data)
            == Success
        && data) {
        if (items == 1)
            facts.processId = qint64(*reinterpret_cast<unsigned long *>(data));
        XFree(data);
    }
    XTextProperty name = {};
    // WM_NAME bytes are read as UTF-8; a window without WM_NAME keeps an empty title.
    if (XGetTextProperty(display, window, &name, XA_WM_NAME) && name.value) {
        facts.title = QString::fromUtf8(reinterpret_cast<char *>(name.value), int(name.nitems));
        XFree(name.value);
    }
    // An X error during any of these requests, such as a window gone in between, fails the whole
    // description.
    return !trap.failed();
}

QImage ProgramRunner::windowPixels(Display *display, unsigned long window)
{
    XErrorTrap trap(display);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return QImage();
    // A capture of the whole window; the code takes each raw pixel value as RGB and forces alpha
    // to opaque.
    XImage *pixels =
        XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!pixels)
        return QImage();
    QImage image(attributes.width, attributes.height, QImage::Format_RGB32);
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x)
            image.setPixel(x, y, QRgb(XGetPixel(pixels, x, y)) | 0xff000000u);
    }
    XDestroyImage(pixels);
    return image;
}

unsigned long ProgramRunner::findWindow(Display *display, const QString &title)
{
    return findWindow(display, title, topLevelWindows(display));
}

unsigned long ProgramRunner::findWindow(Display *display, const QString &title, const QVector<unsigned long> &windows)
{
    // The first mapped window whose title is exactly equal wins.
    for (const unsigned long window : windows) {
        TopWindow facts;
        if (describeWindow(display, window, facts) && facts.mapped && facts.title == title)
            return window;
    }
    return 0;
}

QPoint ProgramRunner::windowOrigin(Display *display, unsigned long window)
{
    XErrorTrap trap(display);
    int x = 0;
    int y = 0;
    Window child = 0;
    // Translating (0, 0) into root coordinates gives the window's own corner on the screen, inside
    // any frame.
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return QPoint();
    return QPoint(x, y);
}

QSize ProgramRunner::windowSize(Display *display, unsigned long window)
{
    XErrorTrap trap(display);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return QSize();
    return QSize(attributes.width, attributes.height);
}

void ProgramRunner::moveWindow(Display *display, unsigned long window, const QPoint &to)
{
    XErrorTrap trap(display);
    XMoveWindow(display, window, to.x(), to.y());
}

QPoint ProgramRunner::frameOrigin(Display *display, unsigned long window)
{
    XErrorTrap trap(display);
    // The frame is the window's ancestor that is a child of the root.
    Window frame = window;
    // Climbs parent by parent until the parent is the root; a window that is itself a child of the
    // root ends the loop at once, and its own position is read.
    for (;;) {
        Window root = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, frame, &root, &parent, &children, &count))
            return QPoint();
        if (children)
            XFree(children);
        if (parent == root)
            break;
        frame = parent;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, frame, &attributes))
        return QPoint();
    // A child of the root has x and y relative to the root, so these are screen coordinates.
    return QPoint(attributes.x, attributes.y);
}

namespace {

// _NET_MOVERESIZE_WINDOW: the gravity (0 for the window's own), flags that
// name which of x, y, width and height are given, and who asks (2 a pager, 0
// a tool of old).
void requestMoveResize(Display *display, unsigned long window, long flags, const QRect &to)
{
    XErrorTrap trap(display);
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_MOVERESIZE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = flags;
    event.xclient.data.l[1] = to.x();
    event.xclient.data.l[2] = to.y();
    event.xclient.data.l[3] = to.width();
    event.xclient.data.l[4] = to.height();
    // Sent to the root with the substructure masks, which is where the window manager listens; the
    // window field names the window to move. Fields whose flag bits are off hold zeros.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

} // namespace

// Flags: NorthWestGravity is 1, bits 8 and 9 give x and y, and 2 << 12 names a pager: 1 + 256 +
// 512 + 8192 = 8961.
void ProgramRunner::requestFrameMove(Display *display, unsigned long window, const QPoint &to)
{
    // The frame's top left corner to x and y, the size kept.
    requestMoveResize(display, window, NorthWestGravity | (1 << 8) | (1 << 9) | (2 << 12), QRect(to, QSize()));
}

// (1 << 8) | (1 << 9) = 768, so gravity 0 and source 0.
void ProgramRunner::requestMove(Display *display, unsigned long window, const QPoint &to)
{
    // x and y by the window's own gravity, no source named.
    requestMoveResize(display, window, (1 << 8) | (1 << 9), QRect(to, QSize()));
}

// 1 + 1024 + 2048 + 8192 = 11265: gravity, width, height, pager.
void ProgramRunner::requestResize(Display *display, unsigned long window, const QSize &size)
{
    // Width and height, the place kept.
    requestMoveResize(display, window, NorthWestGravity | (1 << 10) | (1 << 11) | (2 << 12), QRect(QPoint(), size));
}

QImage ProgramRunner::grabWindow(const std::function<bool(const QString &)> &titleMatches) const
{
    QImage shot;
    // When nothing matches, shot stays a null image, and that is the result.
    findProcessWindows(mProcess.processId(), titleMatches, false, &shot);
    return shot;
}

bool ProgramRunner::sendSignal(int signalNumber)
{
    // Outside Running, Qt reports process id 0, and kill with 0 would signal this test's own
    // process group, so nothing is sent.
    return mProcess.state() == QProcess::Running && ::kill(pid_t(mProcess.processId()), signalNumber) == 0;
}

bool ProgramRunner::sendSignalToGroup(int signalNumber)
{
    // The negative pid addresses the group the child leads; the call fails unless the child leads
    // one.
    return mProcess.state() == QProcess::Running && ::kill(-pid_t(mProcess.processId()), signalNumber) == 0;
}

bool ProgramRunner::waitForExit(int timeoutMs)
{
    if (mProcess.state() == QProcess::NotRunning)
        return true;
    // On timeout the process is killed and given 5 s to be reaped, but the result stays false, so
    // the caller sees the timeout.
    if (mProcess.waitForFinished(timeoutMs))
        return true;
    mProcess.kill();
    mProcess.waitForFinished(5000);
    return false;
}

bool ProgramRunner::runOnce(const QStringList &arguments)
{
    // The log wait, the close and the exit wait each get the whole RunMs.
    return start(arguments) && waitForLog(QStringLiteral("Creating main window"), RunMs) && closeMainWindow(RunMs);
}

bool ProgramRunner::runUntilOpened(const QStringList &fileNames)
{
    if (!start() || !waitForLog(QStringLiteral("Creating main window"), RunMs))
        return false;
    // Each name must appear in some line with the open marker and a slash before it: for {a.png},
    // the line "Texture opened: /pics/a.png" passes. An empty list passes at once, since all_of
    // over nothing is true.
    const auto allOpened = [&fileNames](const QStringList &lines) {
        return std::all_of(fileNames.begin(), fileNames.end(), [&lines](const QString &name) {
            return std::any_of(lines.begin(), lines.end(), [&name](const QString &line) {
                return line.contains(QStringLiteral("Texture opened: "))
                    && line.contains(QStringLiteral("/%1").arg(name));
            });
        });
    };
    return waitForLines(allOpened, RunMs) && closeMainWindow(RunMs);
}
