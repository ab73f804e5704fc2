#ifndef THUMBNAIL_H
#define THUMBNAIL_H

#include <QLabel>
#include <QPoint>
#include <QUuid>
#include <QWeakPointer>

#include "app/files/fileservice.h"
#include "interfaces/interfacetexture.h"
#include "panels/library/entrylocator.h"

#include <functional>

class QDrag;

// A library tile: a small picture of one library entry that is also the
// entry's texture source. It holds the entry's identity (its uuid, which is
// also its object name and its key in the application's texture registry)
// and its file's hash, keeps only a weak reference to its texture, shows a
// selection frame, reports a click and starts a drag that carries the tile
// itself as its source. A tile made without a parent is an inert label:
// never registered and blind to the mouse.
class Thumbnail : public QLabel, public InterfaceTexture
{
    Q_OBJECT
    Q_INTERFACES(InterfaceTexture)

public:
    Thumbnail(const QUuid &uuid, const QUuid &md5, bool registered, QWidget *parent);
    // A new entry: a new uuid, no hash.
    Thumbnail(bool registered, QWidget *parent);
    ~Thumbnail() override;

    // True when a drop on a shape sets its texture, false for its brush image.
    virtual bool isTexture() const = 0;
    // Runs `then` once texture() can give the entry's texture without
    // touching a file on this thread; here at once.
    virtual void whenTextureReady(QObject *context, const std::function<void()> &then)
    {
        Q_UNUSED(context);
        then();
    }

    bool hasTexture() const override;
    QUuid uuid() const override { return mUuid; }
    // Whether a shape or brush uses this entry: its texture is held, or the
    // stand-in of its uuid that a shape took when the file could not be had.
    bool isInUse() const;

    // Changes the identity, keeping object name and registry entry in step.
    void setUuid(const QUuid &uuid);
    QUuid md5() const { return mMd5; }
    void setMd5(const QUuid &md5);
    // Has the file service find the entry's file (EntryLocator) and hash it
    // when the tile has no hash; back on this thread the tile takes a hash
    // made then, and `then` is told what was found. Nothing is started once
    // the program quits, nor told after. An entry of the library's own
    // (not looked for elsewhere) waits behind what the user asked for.
    void locateFile(const QString &fileName, bool elsewhere, const EntryLocator::Candidates &candidates,
                    const std::function<void(const EntryLocator::Found &)> &then);

    // True while the thread pool looks for the file.
    bool isLocating() const { return mLocating > 0; }

public slots:
    virtual void select();
    // Subclasses drop their own strong texture reference first.
    virtual void deselect();

signals:
    void selected(Thumbnail *tile);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

    // A square tile of the given side, its picture or name centred.
    void setEdge(int edge);
    // Shows the file's name (without its folder) in place of a picture: on one
    // line, a name too long for the tile loses its middle, so that its start
    // and its ending still tell files apart. The tooltip carries it whole.
    void showName(const QString &fileName);
    // Runs the drag until the drop has ended; replaced in tests.
    virtual void runDrag(QDrag *drag);
    // Takes the file's hash at the first call of a run only: a tile reopens
    // its file each time it is picked again, and reading its first 10 MiB
    // every time would stall the interface. A file that can't be read keeps
    // the hash the tile had.
    void hashFileOnce(const QString &fileName);
    // Whether the hash of this run was taken; takes one made elsewhere (a
    // null hash, of a file that can't be read, keeps the one the tile had).
    bool fileHashed() const { return mHashed; }
    void takeFileHash(const QUuid &md5);
    QWeakPointer<Texture> mWeakTexture;

private:
    void showSelected();
    // Looks at the places from the index on, one task each under its own
    // folder, the next once the one before has not found the file; then is
    // told the first found, else that none was.
    void probeFrom(const QList<EntryLocator::Probe> &probes, int index, FileService::Urgency urgency,
                   const EntryLocator::Found &none, const std::function<void(const EntryLocator::Found &)> &then);

    QUuid mUuid;
    QUuid mMd5;
    bool mHashed = false;
    int mLocating = 0;
    QPoint mPressPoint;
    bool mRegistered;
};

#endif // THUMBNAIL_H
