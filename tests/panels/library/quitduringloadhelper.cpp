#include "app/app.h"
#include "app/pooltasks.h"
#include "panels/library/texturethumbnail.h"
#include "panels/library/texturewidget.h"

#include <QDebug>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>

// Adds the media files named on the command line to a texture library; once
// a load is under way on the thread pool, picks and removes each tile and
// ends the program, as a user who quits right after removing tiles would.
// Each load that begins its work (it names the file it hashes) is held
// there until the quit has begun, so that loads are under way at the quit.
// Tells on its standard output how many were.
namespace {

QtMessageHandler previous = nullptr;
QSemaphore begun;
std::atomic<int> held{0};

void holdLoads(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    previous(type, context, message);
    if (!message.contains(QLatin1String("Creating hash for ")) || QThread::currentThread() == qApp->thread())
        return;
    ++held;
    begun.release();
    while (!PoolTasks::closing())
        QThread::msleep(1);
    --held;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Quenwick"));
    QCoreApplication::setOrganizationName(QStringLiteral("Vaskmere"));
    App app(argc, argv);
    previous = qInstallMessageHandler(holdLoads);
    {
        TextureWidget panel;
        const QStringList files = app.arguments().mid(1);
        QList<QWidget *> tiles;
        for (const QString &file : files)
            tiles << panel.loadTexture(file);
        if (!begun.tryAcquire(1, 60000))
            qWarning() << "No load began its work within a minute";
        for (QWidget *tile : qAsConst(tiles)) {
            panel.thumbSelected(static_cast<TextureThumbnail *>(tile));
            panel.on_mButtonRemove_clicked();
        }
        qInfo().noquote() << QStringLiteral("Quitting with %1 files opening").arg(files.size());
        std::printf("Loads under way at the quit: %d\n", held.load());
        std::fflush(stdout);
    }
    // As the program ends: a load still reading past the bound may use the
    // application, so it stays and the process ends without destroying it.
    if (!app.endWork()) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}
