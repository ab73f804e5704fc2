// A local web server in a process of its own, for a test that must not map
// Qt Network itself: serves the body given at the path given, prints the
// server's address on a line, then serves until it is ended.
#include "web/localwebserver.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    LocalWebServer server;
    if (!server.isListening())
        return 1;
    server.serve(QString::fromLocal8Bit(argv[1]), QByteArray(argv[2]));
    QTextStream(stdout) << server.address().toString() << Qt::endl;
    return app.exec();
}
