#include "app/app.h"
#include "app/files/durablesettings.h"
#include "app/files/filedraft.h"
#include "app/files/filesaver.h"
#include "app/log/logmessagehandler.h"
#include "app/noticebox.h"
#include "app/pooltasks.h"
#include "app/startupchecks.h"
#include "app/terminationnotifier.h"
#include "ui/mainwindow.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Installs the first translation found in the "language" folder; the
// translator is installed even when nothing loads. The program speaks
// English: under an English or the C locale a missing translation is no fault.
void installTranslation(App *app)
{
    const QStringList parts = QLocale::system().name().split(QLatin1Char('_'), Qt::KeepEmptyParts);
    const QString language = parts.first().toLower();
    const QString country = parts.last().toLower();
    const bool ownLanguage = language == QLatin1String("en") || language == QLatin1String("c");
    const QString name = QCoreApplication::applicationName();
    const QStringList fileNames = {
        QStringLiteral("%1.%2.%3").arg(name, language, country),
        QStringLiteral("%1.%2").arg(name, language),
    };

    QTranslator *translator = new QTranslator(app);
    const QString folder = app->applicationDir().filePath(QStringLiteral("language"));
    for (const QString &fileName : fileNames) {
        if (translator->load(fileName, folder)) {
            qDebug() << QStringLiteral("Using translation file [%1]").arg(fileName);
            break;
        }
        if (!ownLanguage)
            qWarning() << QStringLiteral("Couldn't load translation [%1]").arg(fileName);
    }
    app->installTranslator(translator);
}

void addPluginFolders(App *app)
{
    PluginManager *plugins = app->pluginManager();
    plugins->addPath(app->applicationDir().filePath(QStringLiteral("plugins")));
    QDir dataDir = app->dataDir();
    if (dataDir.exists(QStringLiteral("plugins")) || dataDir.mkpath(QStringLiteral("plugins")))
        plugins->addPath(dataDir.filePath(QStringLiteral("plugins")));
}

// The files whose saves the last quit left unfinished.
const char *const UnwrittenKey = "FilesNotWritten";

// Said as the program ends: the saves its quit could not wait for.
void recordUnwritten(QSettings &settings)
{
    const QStringList files = FileSaver::giveUp();
    for (const QString &file : files)
        qWarning().noquote() << QStringLiteral("\"%1\" was not written: the program quit before its save ended; "
                                               "the file holds what it held before")
                                    .arg(file);
    if (!files.isEmpty())
        settings.setValue(QLatin1String(UnwrittenKey), files);
}

// Told at the next start, to the user too; the drafts those saves left go.
void tellUnwritten(QSettings &settings, QWidget *window)
{
    const QStringList files = settings.value(QLatin1String(UnwrittenKey)).toStringList();
    settings.remove(QLatin1String(UnwrittenKey));
    if (files.isEmpty())
        return;
    QStringList shown;
    for (const QString &file : files) {
        qWarning().noquote() << QStringLiteral("\"%1\" was not written as the program last quit").arg(file);
        shown << QDir::toNativeSeparators(file);
        FileDraft::removeDraftsLater(QFileInfo(file).absolutePath());
    }
    NoticeBox::warn(window, QCoreApplication::applicationName(),
                    QCoreApplication::translate("main", "The program quit before these files were saved; each "
                                                        "holds what it held before:\n\n%1")
                        .arg(shown.join(QLatin1Char('\n'))));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Quenwick"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.5.1"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("vaskmere.org"));
    QCoreApplication::setOrganizationName(QStringLiteral("Vaskmere"));
    qInstallMessageHandler(logMessageHandler);
    // Caught from the start: a termination before the window is up closes
    // it, once it is, as a later one does.
    TerminationNotifier::catchSignals();

    QSettings settings;

    const QString dataPath = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).absolutePath();
    if (QDir().mkpath(dataPath)) {
        qDebug() << QStringLiteral("%1 %2 started")
                        .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
    }
    // What saves of the libraries and presets cut short left there.
    FileDraft::removeDrafts(QDir(dataPath));
    // Said on stderr, as the log may be what cannot be written.
    for (const QString &problem : StartupChecks::fileProblems(dataPath, logFilePath()))
        std::fprintf(stderr, "%s\n", qPrintable(problem));
    StartupChecks::keepUnreadableSettings(settings);

    qDebug() << "Creating application";
    App *app = new (std::nothrow) App(argc, argv);
    if (!app) {
        qFatal("Can't create application object");
        return 1;
    }

    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("load"), QStringLiteral("loads a picture on start up"), QString());
    parser.process(*app);

    installTranslation(app);
    addPluginFolders(app);
    app->pluginManager()->loadPlugins();

    // FFmpeg lives in the video module, which is loaded, and registers
    // FFmpeg, when the first media file is opened (VideoLibrary): the start
    // needs none of it, and nothing here links FFmpeg.
    qDebug() << "Initialising ffmpeg";

    qDebug() << "Creating main window";
    MainWindow *window = new MainWindow();

    int exitCode = -1;
    if (window) {
        // The start-up picture is handed over before the outputs open, so it is
        // loaded even when the first OpenGL context comes up during that call.
        const QStringList positional = parser.positionalArguments();
        if (!positional.isEmpty())
            window->setLoadFileName(positional.join(QLatin1Char(' ')));

        // From the moment the close goes ahead, files still opening stop and
        // nothing new starts.
        QObject::connect(window, &MainWindow::quitting, app, &App::beginQuit);
        // Ctrl+C, SIGTERM and SIGHUP (the terminal closed) close the window as a
        // user would, without questions.
        TerminationNotifier termination;
        QObject::connect(&termination, &TerminationNotifier::terminationRequested, window, [window](int signal) {
            qInfo() << QStringLiteral("Signal %1 received: shutting down").arg(signal);
            window->terminate();
        });

        window->show();
        window->outputsOpen();
        tellUnwritten(settings, window);
        // A termination during start-up closed the window before the event loop ran.
        exitCode = window->isVisible() ? app->exec() : 0;

        qDebug() << "Deleting main window";
        delete window;
    }

    // Commands may hold objects made by plug-in code: drop them while that code is loaded.
    app->undoStack()->clear();
    // A thread still reading a file past the bound may use the application:
    // it stays, and the process ends without destroying anything. Nor are the
    // plug-ins unloaded then: such a thread may be loading the video module,
    // and an unloading waits for the system's loader until that load is done.
    const bool workEnded = app->endWork();
    recordUnwritten(settings);
    const QDeadlineTimer endBound = app->quitDeadline();
    if (workEnded)
        app->pluginManager()->unloadPlugins();
    settings.setValue(QStringLiteral("FirstRun"), false);
    if (workEnded) {
        qDebug() << "Deleting application";
        delete app;
    }
    // On to the disk, or said in the log when it could not be written.
    DurableSettings::write(settings);
    // The files the application let go as it went (its textures' decoders)
    // close on the file threads within the rest of the bound; no task starts
    // after that. A close still under way then, or any task past the bound
    // before, may use what the end of the process destroys: the process ends
    // without destroying anything.
    const bool tasksEnded = workEnded && PoolTasks::shut(int(qMax<qint64>(0, endBound.remainingTime())));

    logLastLine(QStringLiteral("\"%1 %2 stopped (%3)\"")
                    .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion())
                    .arg(exitCode));
    if (!tasksEnded) {
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}
