#include "programrunner.h"

#include "testenvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QThread>

#include <csignal>
#include <functional>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Counts the top-level windows of a process (through _NET_WM_PID) whose title
// passes the test; with `sendDelete` each is sent the WM_DELETE_WINDOW message
// that a window manager sends on a close click; with `shot` the first one's
// pixels are read into it.
int findProcessWindows(qint64 pid, const std::function<bool(const QString &)> &titleMatches, bool sendDelete,
                       QImage *shot = nullptr)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    const Atom nameAtom = XInternAtom(display, "WM_NAME", False);

    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    int found = 0;
    if (pidAtom != None && XQueryTree(display, root, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char *data = nullptr;
            if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                   &after, &data)
                    != Success
                || !data)
                continue;
            const qint64 windowPid = qint64(*reinterpret_cast<unsigned long *>(data));
            XFree(data);
            XTextProperty name;
            const bool named = XGetTextProperty(display, children[i], &name, nameAtom) && name.value;
            const bool matches = named && titleMatches(QString::fromUtf8(reinterpret_cast<char *>(name.value)));
            if (named)
                XFree(name.value);
            if (windowPid != pid || !matches)
                continue;
            if (shot && found == 0)
                *shot = ProgramRunner::windowPixels(display, children[i]);
            ++found;
            if (!sendDelete)
                continue;
            XEvent event = {};
            event.xclient.type = ClientMessage;
            event.xclient.window = children[i];
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = long(deleteWindow);
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, children[i], False, NoEventMask, &event);
        }
        XFree(children);
    }
    XFlush(display);
    XCloseDisplay(display);
    return found;
}

} // namespace

ProgramRunner::ProgramRunner()
    : mEnvironment(TestEnvironment::childEnvironment(mRoot.path()))
{
    mEnvironment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    mProcess.setProcessEnvironment(mEnvironment);
    QSettings settings(settingsFile(), QSettings::IniFormat);
    TestEnvironment::markStartupDialogSeen(settings);
}

QString ProgramRunner::dataFolder() const
{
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
    QFile file(logFile());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringList();
    return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool ProgramRunner::start(const QStringList &arguments)
{
    mProcess.setProcessEnvironment(mEnvironment);
    // Files the program writes into its working folder (the exit screenshot) stay in ours.
    mProcess.setWorkingDirectory(root());
    const QString folder = mApplicationFolder.isEmpty() ? QCoreApplication::applicationDirPath() : mApplicationFolder;
    mProcess.start(folder + QStringLiteral("/Quenwick"), arguments);
    return mProcess.waitForStarted(10000);
}

bool ProgramRunner::waitForLog(const QString &text, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        for (const QString &line : logLines()) {
            if (line.contains(text))
                return true;
        }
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

QImage ProgramRunner::windowPixels(Display *display, unsigned long window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return QImage();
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
    Window root = DefaultRootWindow(display);
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char *name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            XWindowAttributes attributes;
            if (title == QString::fromUtf8(name) && XGetWindowAttributes(display, children[i], &attributes)
                && attributes.map_state == IsViewable)
                found = children[i];
            XFree(name);
        }
    }
    XFree(children);
    return found;
}

QPoint ProgramRunner::windowOrigin(Display *display, unsigned long window)
{
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return QPoint(x, y);
}

QImage ProgramRunner::grabWindow(const std::function<bool(const QString &)> &titleMatches) const
{
    QImage shot;
    findProcessWindows(mProcess.processId(), titleMatches, false, &shot);
    return shot;
}

bool ProgramRunner::sendSignal(int signalNumber)
{
    return mProcess.state() == QProcess::Running && ::kill(pid_t(mProcess.processId()), signalNumber) == 0;
}

bool ProgramRunner::waitForExit(int timeoutMs)
{
    if (mProcess.state() == QProcess::NotRunning)
        return true;
    if (mProcess.waitForFinished(timeoutMs))
        return true;
    mProcess.kill();
    mProcess.waitForFinished(5000);
    return false;
}

bool ProgramRunner::runOnce(const QStringList &arguments)
{
    return start(arguments) && waitForLog(QStringLiteral("Creating main window")) && closeMainWindow();
}
