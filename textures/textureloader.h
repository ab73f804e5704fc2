#ifndef TEXTURELOADER_H
#define TEXTURELOADER_H

#include "app/files/filestamp.h"

#include <QImage>
#include <QSharedPointer>
#include <QString>
#include <QUuid>

#include <functional>

class Texture;

// Opens media files as textures away from the GUI thread: opening a file,
// decoding its first picture and hashing it take from milliseconds to
// seconds, and the output must keep its rate meanwhile. A texture made on
// the thread pool joins the application's tick on the GUI thread (App queues
// its registration there) and is deleted there.
class TextureLoader
{
public:
    // What the thread pool made of one file.
    struct Loaded
    {
        // Null when no kind can play the file.
        QSharedPointer<Texture> texture;
        // The first picture, within edge by edge pixels; null when not asked for.
        QImage thumbnail;
        // The file's hash; null when not asked for or unreadable.
        QUuid md5;
        // Why the file can't be played, in one line.
        QString reason;
        // Whether the file was there (of any kind).
        bool found = false;
        // The file as it was when its opening began: a failure holds while
        // the file stays so.
        FileStamp stamp;
    };

    // The file's texture, its kind by the file's ending (".gif", ".dxt",
    // FFmpeg for every other file); on any thread. Null, with the reason in
    // the user's words, when no kind can play it or the file is not there.
    static QSharedPointer<Texture> open(const QString &fileName, QString *reason = nullptr);
    // What the user is told of a file that is not there: its name and folder.
    static QString notFound(const QString &fileName);
    // The work that opens the file at the given volume, hashes it when asked
    // and makes a thumbnail when edge is above 0, for a file thread
    // (FileService). Called on the GUI thread, it first reads the driver's
    // texture limit there.
    static std::function<Loaded()> opening(const QString &fileName, double volume, bool hash, int edge);
    // A texture that changes over time joins the application's tick when it
    // is built, and leaves it when it goes. One built on the thread pool joins
    // only once its loader has handed it to the GUI thread, so the tick never
    // updates a texture that is still being built or read.
    static void joinTick(Texture *texture);
    static void leaveTick(Texture *texture);
    // Takes a texture made on any thread: when its last reference goes it is
    // deleted at once on its own thread, else by that thread's event loop.
    static QSharedPointer<Texture> own(Texture *texture);

private:
    // open() for a file known to be there, and for one known not to be.
    static QSharedPointer<Texture> openFound(const QString &fileName, QString *reason);
    static QSharedPointer<Texture> openMissing(const QString &fileName, QString *reason);
    static Loaded load(const QString &fileName, double volume, bool hash, int edge);
    // Has the GUI thread add the textures this thread built to the tick.
    static void handOver();
};

#endif // TEXTURELOADER_H
