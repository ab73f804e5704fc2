/*
 * Keeps a layer's ordered list of shape entries and draws them into images: a static image holding
 * the leading run of settled shapes, a dynamic image with the remaining shapes drawn over a copy
 * of it, and a group image used when neither holds shapes. Each update checks the recorded
 * versions against the shapes, redraws the static image and then the dynamic one, records what was
 * drawn and answers queued image requests. The editing methods keep one texture retain per shape,
 * send the added and removed events, and invalidate the kept images whenever shapes below the top
 * change. Settings load in two passes: the identity first, the shapes later.
 */
#include "layerbase.h"

#include <QMetaObject>
#include <QSettings>

#include <algorithm>

#include "app/app.h"
#include "app/events/eventtool.h"
#include "app/files/settingsarray.h"
#include "picture/tools/tool.h"
#include "picture/tools/toolfactory.h"

// A new layer gets a fresh identity; pass 0 of loadSettings replaces it with the saved one.
LayerBase::LayerBase(QObject *parent)
    : QObject(parent)
    , mUuid(QUuid::createUuid())
{
}

LayerBase::~LayerBase()
{
    mCurrentTool.reset();
    // The shapes go with the layer: their textures lose this use.
    for (const ToolEntry &entry : qAsConst(mTools))
        entry.mTool->brush().releaseTextures();
}

QSharedPointer<InterfaceTool> LayerBase::currentTool() const
{
    return mCurrentTool;
}

// Linear search by shape identity; returns the first match, or -1 when there is none.
int LayerBase::indexOf(const QUuid &uuid) const
{
    for (int i = 0; i < mTools.size(); ++i) {
        if (mTools.at(i).mTool->uuid() == uuid)
            return i;
    }
    return -1;
}

// Drops both kept images and every cached flag, so the next update redraws all shapes from a
// cleared image.
void LayerBase::invalidateImages()
{
    mStaticBuffer.invalidate();
    mDynamicBuffer.invalidate();
    invalidateCache();
    mUpdate = true;
}

void LayerBase::invalidateCache()
{
    for (ToolEntry &entry : mTools)
        entry.mCached = false;
}

void LayerBase::announceAdded(const QSharedPointer<Tool> &tool)
{
    App *app = App::instance();
    // The event carries the layer as the application finds it by this layer's identity.
    emit app->events()->tool()->toolAdded(app->findLayer(mUuid), tool);
}

void LayerBase::announceRemoved(const QSharedPointer<Tool> &tool)
{
    App *app = App::instance();
    emit app->events()->tool()->toolRemoved(app->findLayer(mUuid), tool);
}

void LayerBase::addTool(QSharedPointer<InterfaceTool> tool)
{
    // An interface shape that is not a Tool is ignored.
    if (QSharedPointer<Tool> shape = tool.dynamicCast<Tool>())
        addTool(shape);
}

void LayerBase::addTool(QSharedPointer<Tool> tool)
{
    insertTool(mTools.size(), tool);
}

void LayerBase::insertTool(int index, QSharedPointer<Tool> tool)
{
    if (!tool)
        return;
    // Out-of-range indices are clamped; for example, 10 into a list of 3 appends at 3 and -2
    // inserts at 0.
    index = qBound(0, index, mTools.size());
    mTools.insert(index, ToolEntry{false, tool});
    // A finished shape only asks for a redraw; an unfinished one becomes the current shape being
    // drawn.
    if (tool->isFinished())
        mUpdate = true;
    else
        mCurrentTool = tool;
    // Only a shape on top can be drawn over the kept images.
    if (index < mTools.size() - 1)
        invalidateImages();
    // Each entry holds one retain on its brush's textures, which is released on removal, on clear
    // and on destruction.
    tool->brush().retainTextures();
    announceAdded(tool);
}

void LayerBase::removeEntryAt(int index)
{
    // A local copy keeps the shape alive for the event and the release after it leaves the list.
    const QSharedPointer<Tool> tool = mTools.at(index).mTool;
    announceRemoved(tool);
    tool->brush().releaseTextures();
    mTools.removeAt(index);
    // The removed shape may lie inside a kept image, so the images are redrawn from scratch.
    invalidateImages();
}

void LayerBase::removeTool(QSharedPointer<InterfaceTool> tool)
{
    const int index = tool ? indexOf(tool->uuid()) : -1;
    if (index >= 0)
        removeEntryAt(index);
}

int LayerBase::removeToolInstance(const QSharedPointer<Tool> &tool)
{
    int index = -1;
    // Matches by pointer identity, not by identity value, and stops at the first hit.
    for (int i = 0; i < mTools.size() && index < 0; ++i) {
        if (mTools.at(i).mTool == tool)
            index = i;
    }
    if (index < 0)
        return -1;
    removeEntryAt(index);
    // The current shape falls back to the new top shape, or to null when the list is empty.
    if (mCurrentTool == tool)
        mCurrentTool = mTools.isEmpty() ? QSharedPointer<Tool>() : mTools.last().mTool;
    return index;
}

void LayerBase::removeLastTool()
{
    if (mTools.isEmpty())
        return;
    removeEntryAt(mTools.size() - 1);
    // The new top shape becomes current even when the removed shape was not the current one.
    mCurrentTool = mTools.isEmpty() ? QSharedPointer<Tool>() : mTools.last().mTool;
}

// Appends in bulk without events or invalidation; shapes land on top, where drawing continues over
// the kept images.
void LayerBase::addTools(const QList<QSharedPointer<Tool>> &tools)
{
    for (const QSharedPointer<Tool> &tool : tools) {
        mTools.append(ToolEntry{false, tool});
        tool->brush().retainTextures();
    }
    mUpdate = true;
}

void LayerBase::tools(QList<QSharedPointer<Tool>> &list) const
{
    list.clear();
    for (const ToolEntry &entry : mTools)
        list.append(entry.mTool);
}

bool LayerBase::awaitsTextures() const
{
    return std::any_of(mTools.cbegin(), mTools.cend(),
                       [](const ToolEntry &entry) { return entry.mTool->brush().isAwaitingTexture(); });
}

// Reordering changes what lies beneath each shape, so the kept images are redrawn.
void LayerBase::moveEntry(int from, int to)
{
    mTools.move(from, to);
    invalidateImages();
}

void LayerBase::moveToolDown(QSharedPointer<InterfaceTool> tool)
{
    const int index = tool ? indexOf(tool->uuid()) : -1;
    // Index 0 is already the bottom, and -1 (not found) is ignored.
    if (index > 0)
        moveEntry(index, index - 1);
}

void LayerBase::moveToolUp(QSharedPointer<InterfaceTool> tool)
{
    const int index = tool ? indexOf(tool->uuid()) : -1;
    if (index >= 0 && index < mTools.size() - 1)
        moveEntry(index, index + 1);
}

void LayerBase::moveToolToBottom(QSharedPointer<InterfaceTool> tool)
{
    const int index = tool ? indexOf(tool->uuid()) : -1;
    if (index > 0)
        moveEntry(index, 0);
}

void LayerBase::moveToolToTop(QSharedPointer<InterfaceTool> tool)
{
    const int index = tool ? indexOf(tool->uuid()) : -1;
    if (index >= 0 && index < mTools.size() - 1)
        moveEntry(index, mTools.size() - 1);
}

void LayerBase::setToolVisible(QSharedPointer<InterfaceTool> tool, bool visible)
{
    const int index = tool ? indexOf(tool->uuid()) : -1;
    if (index < 0)
        return;
    ToolEntry &entry = mTools[index];
    // An unchanged visibility needs no redraw.
    if (entry.mTool->isVisible() == visible)
        return;
    entry.mCached = false;
    entry.mTool->setVisible(visible);
    invalidateImages();
}

QSharedPointer<InterfaceTool> LayerBase::findTool(const QUuid &uuid) const
{
    const int index = indexOf(uuid);
    return index >= 0 ? mTools.at(index).mTool : QSharedPointer<InterfaceTool>();
}

void LayerBase::editTool(QSharedPointer<InterfaceTool> tool)
{
    const int index = tool ? indexOf(tool->uuid()) : -1;
    if (index < 0)
        return;
    ToolEntry &entry = mTools[index];
    entry.mCached = false;
    // The edited shape becomes current; it may sit inside a kept image, so everything is redrawn.
    mCurrentTool = entry.mTool;
    mCurrentTool->resumeEditing();
    invalidateImages();
}

bool LayerBase::hasCurrentTool() const
{
    // A current shape counts only while the list holds shapes.
    return !mTools.isEmpty() && mCurrentTool;
}

void LayerBase::clear(bool)
{
    // Releases each entry's retain before the entries are dropped.
    for (const ToolEntry &entry : qAsConst(mTools))
        entry.mTool->brush().releaseTextures();
    mTools.clear();
    mStaticBuffer.invalidate();
    mDynamicBuffer.invalidate();
}

QSharedPointer<Tool> LayerBase::createTool(const QString &className)
{
    return ToolFactory::create(className);
}

void LayerBase::saveSettings(QSettings *settings) const
{
    settings->setValue(QStringLiteral("uuid"), QVariant::fromValue(mUuid));
    settings->beginWriteArray(QStringLiteral("tools"));
    for (int i = 0; i < mTools.size(); ++i) {
        settings->setArrayIndex(i);
        Tool *tool = mTools.at(i).mTool.data();
        // The class name lets loadSettings recreate the same shape type through the factory.
        settings->setValue(QStringLiteral("class"), QString::fromLatin1(tool->metaObject()->className()));
        tool->saveSettings(*settings);
    }
    settings->endArray();
}

void LayerBase::loadSettings(QSettings *settings, int pass)
{
    // Pass 0 restores only the identity; any later pass appends the saved shapes.
    if (pass == 0) {
        mUuid = settings->value(QStringLiteral("uuid")).toUuid();
        return;
    }
    SettingsArray::read(*settings, QStringLiteral("tools"), [&]() {
        const QString className = settings->value(QStringLiteral("class")).toString();
        QSharedPointer<Tool> tool = createTool(className);
        // An unknown class still yields a plain Tool, so its settings load and the shape order
        // stays the same.
        if (!tool)
            tool = QSharedPointer<Tool>::create();
        tool->loadSettings(*settings);
        mTools.append(ToolEntry{false, tool});
        return true;
    });
    if (!mTools.isEmpty())
        mCurrentTool = mTools.last().mTool;
}

void LayerBase::requestImage(QSize size, QObject *receiver, const char *method)
{
    // The method is kept by name for invokeMethod; requests wait in order until deliverImages
    // serves them.
    mImageRequests.append(ImageRequest{size, receiver, QString::fromLatin1(method)});
}

void LayerBase::noteChangedShapes()
{
    for (const ToolEntry &entry : qAsConst(mTools)) {
        const Tool *tool = entry.mTool.data();
        const Brush &brush = tool->brush();
        // An entry changed when its geometry version, brush version or brush update time differs
        // from those recorded at the last draw.
        const bool changed = entry.mDrawnGeometry != tool->geometryVersion() || entry.mDrawnBrush != brush.version()
            || entry.mDrawnBrushTime != brush.lastUpdate();
        // A changed shape already held in the static image forces a full redraw, after which the
        // other entries need no checking.
        if (changed && entry.mCached) {
            invalidateImages();
            return;
        }
        // A shape outside the kept image is drawn again whenever its brush is newer than the last update.
        if (changed || (!entry.mCached && brush.lastUpdate() > mLastUpdate))
            mUpdate = true;
    }
}

void LayerBase::recordDrawnShapes()
{
    for (ToolEntry &entry : mTools) {
        // Recorded for every entry, hidden ones included, so the next noteChangedShapes compares
        // against this draw.
        entry.mDrawnGeometry = entry.mTool->geometryVersion();
        entry.mDrawnBrush = entry.mTool->brush().version();
        entry.mDrawnBrushTime = entry.mTool->brush().lastUpdate();
    }
}

void LayerBase::drawTool(GraphicsViewport *viewport, Tool *tool)
{
    // A shape whose media still open draws nothing until they arrive: what
    // lies beneath shows, never its colour alone. A shape whose media are
    // missing holds a stand-in and draws its colour.
    if (tool->brush().isAwaitingTexture())
        return;
    tool->bindBrush();
    tool->draw(viewport);
    tool->releaseBrush();
    // Adds this shape's triangles to the application's count.
    App::instance()->addTriangles(tool->triangleCount());
}

void LayerBase::update(GraphicsViewport *viewport, qint64 time)
{
    if (App::instance()->forceRedraw()) {
        // Clearing the cached flags makes redrawStatic restart its image cleared, since no cached
        // shape lies below.
        invalidateCache();
        mUpdate = true;
    }
    noteChangedShapes();
    // Nothing changed: no drawing this tick.
    if (!mUpdate) {
        // An image drawn after the last one handed out answers waiting
        // requests without a redraw; one already handed out waits for the next.
        if (!shownImageHandedOut())
            deliverImages();
        mLastUpdate = time;
        return;
    }
    // The static pass returns where the dynamic pass begins.
    redrawDynamic(viewport, redrawStatic(viewport));
    recordDrawnShapes();
    deliverImages();
    mUpdate = false;
    mLastUpdate = time;
}

// Draws the leading run of settled shapes into the static image; returns the
// index of the first entry after the run.
int LayerBase::redrawStatic(GraphicsViewport *viewport)
{
    mStaticCount = 0;
    int index = 0;
    // Without static images the static run is empty and every shape is drawn dynamically from
    // index 0.
    if (!App::instance()->usingStaticBuffers()) {
        mStaticBuffer.freeResources();
        return index;
    }
    bool begun = false;
    bool keptBelow = false;
    for (; index < mTools.size(); ++index) {
        ToolEntry &entry = mTools[index];
        Tool *tool = entry.mTool.data();
        // The run ends at the first shape that is unfinished, animated or undoable; for example,
        // with A and B finished, C animated and D finished, the static image holds A and B, the
        // pass returns 2, and D is drawn dynamically.
        if (!tool->isFinished() || tool->brush().isAnimated() || tool->canUndo())
            break;
        // A hidden shape neither ends the run nor counts in it.
        if (!tool->isVisible())
            continue;
        ++mStaticCount;
        // Cached shapes are already in the kept image; only uncached ones are drawn over it.
        if (!entry.mCached) {
            if (!begun) {
                // Drawing continues on the kept image only when it holds the shapes below;
                // otherwise (nothing cached below, as after a forced redraw) it restarts cleared.
                if (!keptBelow)
                    mStaticBuffer.invalidate();
                mStaticBuffer.begin(viewport);
                begun = true;
            }
            drawTool(viewport, tool);
            entry.mCached = true;
        }
        keptBelow = true;
    }
    if (begun)
        mStaticBuffer.end(viewport);
    else if (mStaticCount == 0)
        mStaticBuffer.freeResources();
    return index;
}

// Draws the uncached shapes from `first` on over a copy of the static image.
void LayerBase::redrawDynamic(GraphicsViewport *viewport, int first)
{
    mDynamicCount = 0;
    // All shapes are static or there are none: with static content the dynamic image is freed;
    // otherwise an empty pass gives the layer an image of its own.
    if (first >= mTools.size()) {
        if (mStaticCount > 0) {
            mDynamicBuffer.freeResources();
        } else {
            mDynamicBuffer.begin(viewport);
            mDynamicBuffer.end(viewport);
        }
        return;
    }
    bool begun = false;
    for (int index = first; index < mTools.size(); ++index) {
        const ToolEntry &entry = mTools.at(index);
        // Entries still marked cached are taken as held by the static image copied below.
        if (entry.mCached)
            continue;
        // Hidden uncached shapes count too, so the dynamic image stays the shown one.
        ++mDynamicCount;
        if (!begun) {
            if (mStaticCount > 0) {
                // The dynamic image starts as a copy of the static one, so dynamic shapes draw
                // over the settled ones.
                mDynamicBuffer.copyFrom(viewport, &mStaticBuffer, true);
            } else {
                mDynamicBuffer.invalidate();
                mDynamicBuffer.begin(viewport);
            }
            begun = true;
        }
        if (entry.mTool->isVisible())
            drawTool(viewport, entry.mTool.data());
    }
    if (begun)
        mDynamicBuffer.end(viewport);
}

LayerBuffer *LayerBase::shownBuffer()
{
    // Priority: the dynamic image when it holds shapes, then the static one, then the group image
    // when it has a texture, and else the dynamic image.
    if (mDynamicCount != 0)
        return &mDynamicBuffer;
    if (mStaticCount > 0)
        return &mStaticBuffer;
    return mGroupBuffer.texture() ? &mGroupBuffer : &mDynamicBuffer;
}

LayerBuffer *LayerBase::buffer()
{
    LayerBuffer *shown = shownBuffer();
    // Null until the chosen image has a texture.
    return shown->texture() ? shown : nullptr;
}

bool LayerBase::shownImageHandedOut()
{
    const LayerBuffer *shown = shownBuffer();
    // True when this very image, at this version, was last delivered.
    return shown == mHandedOutImage && shown->version() == mHandedOutVersion;
}

void LayerBase::deliverImages()
{
    // Requests at the front whose receiver is gone are dropped.
    while (!mImageRequests.isEmpty() && !mImageRequests.first().mReceiver)
        mImageRequests.removeFirst();
    LayerBuffer *shown = shownBuffer();
    // Requests keep waiting while the shown image has no texture or is not backed by a
    // framebuffer.
    if (mImageRequests.isEmpty() || !shown->texture() || !shown->usesFrameBuffer())
        return;
    // Requests that a receiver queues while being served wait for the next redraw.
    QList<ImageRequest> pending;
    pending.swap(mImageRequests);
    // One conversion is made per distinct size; for example, requests sized 64, 128 and 64 take
    // two conversions, the first serving both 64s.
    while (!pending.isEmpty()) {
        const QSize size = pending.first().mSize;
        const QImage sent = shown->toImage(size);
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->mSize != size) {
                ++it;
                continue;
            }
            // A receiver that is gone by now is skipped, but its request is still removed.
            if (it->mReceiver)
                QMetaObject::invokeMethod(it->mReceiver.data(), it->mMethod.toLatin1().constData(), Q_ARG(QUuid, mUuid),
                                          Q_ARG(QImage, sent));
            it = pending.erase(it);
        }
    }
    // Recorded so that an update without a redraw does not hand out the same image again.
    mHandedOutImage = shown;
    mHandedOutVersion = shown->version();
}
