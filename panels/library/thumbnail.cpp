/*
 * Implements the library tile: its identity kept in step with the application's texture registry,
 * a file hash taken at most once per run, the search for its file as a chain of probes on the file
 * service, and the selection frame with click and drag handling. Registered tiles join the
 * registry when built and leave it when destroyed, and setUuid moves them across. locateFile
 * raises a counter that probeFrom lowers when a probe hits or every probe has missed. A press
 * records its point; a release near it is a click, while a move that passes the drag distance
 * starts a drag.
 */
#include "thumbnail.h"

#include "app/app.h"
#include "app/files/fileservice.h"
#include "textures/texturestandin.h"

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>

Thumbnail::Thumbnail(const QUuid &uuid, const QUuid &md5, bool registered, QWidget *parent)
    : QLabel(parent)
    , mUuid(uuid)
    , mMd5(md5)
    , mRegistered(registered)
{
    setObjectName(mUuid.toString());
    if (mRegistered) {
        setMouseTracking(true);
        // Only registered tiles join the registry; the destructor and setUuid check the same flag.
        App::instance()->registerTexture(this);
    }
}

Thumbnail::Thumbnail(bool registered, QWidget *parent)
    : Thumbnail(QUuid::createUuid(), QUuid(), registered, parent)
{
}

Thumbnail::~Thumbnail()
{
    if (mRegistered)
        App::instance()->unregisterTexture(this);
}

bool Thumbnail::hasTexture() const
{
    // The tile never owns its texture: this is true only while something else still holds it.
    return !mWeakTexture.isNull();
}

bool Thumbnail::isInUse() const
{
    return hasTexture() || TextureStandIn::isHeld(mUuid);
}

void Thumbnail::setUuid(const QUuid &uuid)
{
    // An unchanged uuid returns early, so the registry entry is not removed and added again.
    if (uuid == mUuid)
        return;
    // The registry drops the old uuid before the change and takes the new one after it, so the
    // registry key always follows the identity.
    if (mRegistered)
        App::instance()->unregisterTexture(this);
    mUuid = uuid;
    setObjectName(mUuid.toString());
    if (mRegistered)
        App::instance()->registerTexture(this);
}

void Thumbnail::setMd5(const QUuid &md5)
{
    mMd5 = md5;
}

void Thumbnail::hashFileOnce(const QString &fileName)
{
    // takeFileHash sets mHashed even for a null hash, so a file that can't be read is not read
    // again in the same run.
    if (!mHashed)
        takeFileHash(App::fileHash(fileName));
}

void Thumbnail::takeFileHash(const QUuid &md5)
{
    mHashed = true;
    if (!md5.isNull())
        mMd5 = md5;
}

void Thumbnail::locateFile(const QString &fileName, bool elsewhere, const EntryLocator::Candidates &candidates,
                           const std::function<void(const EntryLocator::Found &)> &then)
{
    if (App::instance()->quitting())
        return;
    // isLocating stays true from here until probeFrom reports a hit or runs out of probes.
    ++mLocating;
    // A picture's entries are what the user asked to see; the library's own
    // are looked at in the background.
    const auto urgency = elsewhere ? FileService::Urgency::User : FileService::Urgency::Background;
    const QList<EntryLocator::Probe> probes =
        EntryLocator::probes(fileName, mMd5, elsewhere, candidates, EntryLocator::pictureFolder());
    // The fallback reports not found, the name asked for, the tile's current hash and not hashed;
    // `then` gets it when every probe misses.
    probeFrom(probes, 0, urgency, EntryLocator::Found{false, fileName, mMd5, false}, then);
}

void Thumbnail::probeFrom(const QList<EntryLocator::Probe> &probes, int index, FileService::Urgency urgency,
                          const EntryLocator::Found &none, const std::function<void(const EntryLocator::Found &)> &then)
{
    // With three probes, index 3 means all three missed.
    if (index >= probes.size()) {
        --mLocating;
        then(none);
        return;
    }
    // Nothing more is started once the program quits.
    if (App::instance()->quitting())
        return;
    const EntryLocator::Probe probe = probes.at(index);
    // Each probe runs off this thread under its own file name; the reply comes back on this tile.
    FileService::ask<EntryLocator::Found>(
        this, probe.fileName, urgency, [probe]() { return EntryLocator::probe(probe); },
        [this, probes, index, urgency, none, then](const EntryLocator::Found &found) {
            // A miss starts the next probe, so only one probe runs at a time and the first hit
            // wins.
            if (!found.found) {
                probeFrom(probes, index + 1, urgency, none, then);
                return;
            }
            --mLocating;
            // Only a probe that hashed the file changes the tile's hash.
            if (found.hashed)
                takeFileHash(found.md5);
            then(found);
        });
}

void Thumbnail::setEdge(int edge)
{
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    setMinimumSize(edge, edge);
    setMaximumSize(edge, edge);
}

void Thumbnail::showName(const QString &fileName)
{
    // The room inside the selection frame, the narrower look.
    const int room = maximumWidth() - 2 * (lineWidth() + margin());
    setText(fontMetrics().elidedText(QFileInfo(fileName).fileName(), Qt::ElideMiddle, room));
}

void Thumbnail::select()
{
    showSelected();
}

void Thumbnail::deselect()
{
    setFrameStyle(QFrame::NoFrame);
    setFrameShadow(QFrame::Plain);
}

void Thumbnail::showSelected()
{
    setFrameStyle(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
}

void Thumbnail::mousePressEvent(QMouseEvent *event)
{
    // An unregistered tile ignores the event, so it goes on to the parent.
    if (!mRegistered) {
        event->ignore();
        return;
    }
    if (event->button() == Qt::LeftButton)
        mPressPoint = event->pos();
    event->accept();
}

void Thumbnail::mouseReleaseEvent(QMouseEvent *event)
{
    if (!mRegistered) {
        event->ignore();
        return;
    }
    // If startDragDistance is 10, a press at (10,10) and a release at (13,12) are 5 apart, which
    // counts as a click; 10 or more counts as the end of a drag.
    if (event->button() != Qt::LeftButton
        || (event->pos() - mPressPoint).manhattanLength() >= QApplication::startDragDistance())
        return;
    showSelected();
    event->accept();
    emit selected(this);
}

void Thumbnail::mouseMoveEvent(QMouseEvent *event)
{
    if (!mRegistered) {
        event->ignore();
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)
        || (event->pos() - mPressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    // The drop target identifies the entry by the drag's source, this tile.
    QPointer<QDrag> drag = new QDrag(this);
    drag->setMimeData(new QMimeData);
    runDrag(drag);
    if (drag)
        drag->deleteLater();
    event->accept();
}

void Thumbnail::runDrag(QDrag *drag)
{
    drag->exec(Qt::CopyAction);
}
