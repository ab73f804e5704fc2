#include "app/app.h"
#include "app/pooltasks.h"
#include "panels/library/texturethumbnail.h"
#include "panels/library/texturewidget.h"

#include <QDebug>

#include <cstdio>

// Adds the media files named on the command line to a texture library, picks
// and removes each tile at once and ends the program while the thread pool
// still opens them, as a user who quits right after removing tiles would.
// Tells on its standard output how many loads were still under way then.
int main(int argc, char **argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Quenwick"));
    QCoreApplication::setOrganizationName(QStringLiteral("Vaskmere"));
    App app(argc, argv);
    {
        TextureWidget panel;
        const QStringList files = app.arguments().mid(1);
        for (const QString &file : files) {
            panel.thumbSelected(static_cast<TextureThumbnail *>(panel.loadTexture(file)));
            panel.on_mButtonRemove_clicked();
        }
        qInfo().noquote() << QStringLiteral("Quitting with %1 files opening").arg(files.size());
        std::printf("Loads under way at the quit: %d\n", PoolTasks::pending());
        std::fflush(stdout);
    }
    return 0;
}
