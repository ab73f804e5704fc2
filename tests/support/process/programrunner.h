#ifndef PROGRAMRUNNER_H
#define PROGRAMRUNNER_H

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include <functional>

// Runs the built Quenwick executable as a child process with folders of its
// own (where this version's start-up dialog counts as seen), closes its
// windows as a window manager would or signals it, and reads its log.
class ProgramRunner
{
public:
    ProgramRunner();

    // A limit for waits on a whole run's events (its start, first frame, end):
    // a sanitizer build beside other work took 17.7 s to show its first frame.
    // Only a run that fails waits that long.
    static constexpr int RunMs = 120000;

    QString root() const { return mRoot.path(); }
    QString dataFolder() const;
    QString settingsFile() const;
    QString logFile() const;
    QStringList logLines() const;
    // Its last lines but debug ones, one text, for a failing test to say what
    // the program did.
    QString logTail(int lines = 8) const;
    QProcessEnvironment &environment() { return mEnvironment; }
    // Runs a copy of the executable placed in another application folder.
    void setApplicationFolder(const QString &folder) { mApplicationFolder = folder; }

    bool start(const QStringList &arguments = QStringList());
    // Starts it through a command that runs it (the words before its path),
    // as scripts/run.sh runs it through scripts/withdisplay.sh.
    bool startThrough(const QStringList &command, const QStringList &arguments = QStringList());
    // Starts the program, waits until its texture library has opened each of
    // the files (by name), and closes it: what it saves then knows them.
    bool runUntilOpened(const QStringList &fileNames);
    // Waits until the log holds a line that contains the text.
    bool waitForLog(const QString &text, int timeoutMs = 20000);
    // Waits until the log's lines, all read each time, pass the test.
    bool waitForLines(const std::function<bool(const QStringList &)> &holds, int timeoutMs = 20000);
    // Asks the main window to close (WM_DELETE_WINDOW) and waits for the exit.
    bool closeMainWindow(int timeoutMs = 20000);
    // The main window's title: the program's name and version, or the picture's file in brackets.
    static bool isMainWindowTitle(const QString &title);
    // Asks the program's first window whose title passes the test to close,
    // once it is mapped; false when none appeared in time.
    bool closeWindow(const std::function<bool(const QString &)> &titleMatches, int timeoutMs = 20000);
    // Waits until the program maps a window whose title passes the test.
    bool waitForWindow(const std::function<bool(const QString &)> &titleMatches, int timeoutMs = 20000);
    // The pixels of the program's first mapped window whose title passes the
    // test; a null image when there is none.
    QImage grabWindow(const std::function<bool(const QString &)> &titleMatches) const;

    // What an X display tells of a top-level window.
    struct TopWindow
    {
        QString title;
        // The process that made it, 0 when it does not say.
        qint64 processId = 0;
        bool mapped = false;
    };
    // The top-level windows of an X display as it lists them now; any may be
    // gone (another program dropped it) by the next request. Each of the calls
    // below skips a window that is gone: it answers as for no window. Under a
    // window manager, each program's window inside the frame the manager made
    // for it.
    static QVector<unsigned long> topLevelWindows(struct _XDisplay *display);
    // False when the window is gone.
    static bool describeWindow(struct _XDisplay *display, unsigned long window, TopWindow &facts);
    // The pixels of a mapped window of an X display; a null image otherwise.
    static QImage windowPixels(struct _XDisplay *display, unsigned long window);
    // The first mapped top-level window of that title on an X display, or 0.
    static unsigned long findWindow(struct _XDisplay *display, const QString &title);
    // The same among windows listed before.
    static unsigned long findWindow(struct _XDisplay *display, const QString &title,
                                    const QVector<unsigned long> &windows);
    // Where the window's top left corner lies on the screen; (0, 0) when it is gone.
    static QPoint windowOrigin(struct _XDisplay *display, unsigned long window);
    // Its size; empty when it is gone.
    static QSize windowSize(struct _XDisplay *display, unsigned long window);
    // Moves its top left corner to the screen point, as a window manager would.
    static void moveWindow(struct _XDisplay *display, unsigned long window, const QPoint &to);
    // Where the top left corner of the window manager's frame around it lies
    // on the screen (the window's own without a manager); (0, 0) when it is gone.
    static QPoint frameOrigin(struct _XDisplay *display, unsigned long window);
    // Asks the window manager to put the frame's top left corner at the screen
    // point, as a user's drag of the title bar does.
    static void requestFrameMove(struct _XDisplay *display, unsigned long window, const QPoint &to);
    // Asks the window manager to move the window to the screen point as
    // show-control scripts do ("wmctrl -e 0,x,y,-1,-1"): the point is placed
    // by the window's own gravity, which for the program's main window puts
    // the window itself there, its frame around it.
    static void requestMove(struct _XDisplay *display, unsigned long window, const QPoint &to);
    // Asks the window manager to give the window that size, its frame's top
    // left corner kept, as a user's drag of the frame's edge does.
    static void requestResize(struct _XDisplay *display, unsigned long window, const QSize &size);

    // The running program's process id, 0 when none runs.
    qint64 processId() const { return mProcess.processId(); }
    bool sendSignal(int signalNumber);
    // To every process of the group the started process leads (started
    // through setsid), as a closed terminal signals its job.
    bool sendSignalToGroup(int signalNumber);
    bool waitForExit(int timeoutMs = 20000);
    int exitCode() const { return mProcess.exitCode(); }
    // A crash, or a signal's default action, ended the process.
    bool crashed() const { return mProcess.exitStatus() == QProcess::CrashExit; }
    QByteArray standardError() { return mProcess.readAllStandardError(); }
    QByteArray standardOutput() { return mProcess.readAllStandardOutput(); }

    // Runs to the end: start, wait for the main window, close it.
    bool runOnce(const QStringList &arguments = QStringList());

private:
    // Until a window whose title passes the test is mapped; with `sendDelete` it is asked to close.
    bool pollWindows(const std::function<bool(const QString &)> &titleMatches, bool sendDelete, int timeoutMs);

    QTemporaryDir mRoot;
    QProcessEnvironment mEnvironment;
    QProcess mProcess;
    QString mApplicationFolder;
};

#endif // PROGRAMRUNNER_H
