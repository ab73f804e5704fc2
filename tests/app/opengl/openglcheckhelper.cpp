// Opens one OpenGL window the way the program does, so that a test can run the
// OpenGL check under a chosen driver version. Message boxes are closed as a
// user would close them, after logging what they said. Ends with code 0 once
// OpenGL is initialised.
#include "app/app.h"
#include "app/log/logmessagehandler.h"
#include "gl/testglwindow.h"

#include <QMessageBox>
#include <QTimer>

int main(int argc, char **argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Quenwick"));
    QCoreApplication::setOrganizationName(QStringLiteral("Vaskmere"));
    qInstallMessageHandler(logMessageHandler);
    App app(argc, argv);

    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QMessageBox *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            qInfo() << "Closing box" << box->windowTitle() << box->text();
            box->close();
        }
    });
    closer.start(50);
    QObject::connect(&app, &App::contextInitialised, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(2); });

    TestGLWindow window;
    window.show();
    return app.exec();
}
