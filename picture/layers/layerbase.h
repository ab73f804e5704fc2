#ifndef LAYERBASE_H
#define LAYERBASE_H

#include "interfaces/interfacelayer.h"
#include "picture/render/layerbuffer.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QUuid>

class GraphicsViewport;
class QSettings;
class Tool;

// The plain layer of the picture: an ordered list of shapes, the first drawn
// lowest, drawn into the layer's own images. On its own it serves as the mask
// of a layer. Settled shapes are kept in the static image; the others are
// redrawn over a copy of it into the dynamic image, and only when something
// changed: the layer, a shape's geometry or its brush.
class LayerBase : public QObject, public InterfaceLayer
{
    Q_OBJECT
    Q_INTERFACES(InterfaceLayer)

public:
    struct ToolEntry
    {
        // Drawn into the static image and kept there.
        bool mCached = false;
        QSharedPointer<Tool> mTool;
        // The shape's geometry and brush versions and the brush's time when
        // it was last drawn.
        quint64 mDrawnGeometry = 0;
        quint64 mDrawnBrush = 0;
        qint64 mDrawnBrushTime = 0;
    };

    struct ImageRequest
    {
        QSize mSize;
        QPointer<QObject> mReceiver;
        QString mMethod;
    };

    explicit LayerBase(QObject *parent = nullptr);
    ~LayerBase() override;

    QUuid uuid() const override { return mUuid; }
    QObject *object() override { return this; }
    QObject *layerObject() override { return this; }
    QSharedPointer<InterfaceTool> currentTool() const override;
    void addTool(QSharedPointer<InterfaceTool> tool) override;
    void removeTool(QSharedPointer<InterfaceTool> tool) override;
    void moveToolDown(QSharedPointer<InterfaceTool> tool) override;
    void moveToolUp(QSharedPointer<InterfaceTool> tool) override;
    void moveToolToBottom(QSharedPointer<InterfaceTool> tool) override;
    void moveToolToTop(QSharedPointer<InterfaceTool> tool) override;
    void setToolVisible(QSharedPointer<InterfaceTool> tool, bool visible) override;
    QSharedPointer<InterfaceTool> findTool(const QUuid &uuid) const override;

    // Redraws the layer's images when something changed since the last update.
    virtual void update(GraphicsViewport *viewport, qint64 time);
    // The image that shows the layer; null while it has no texture.
    virtual LayerBuffer *buffer();

    // Appends a shape; an unfinished one becomes the current shape.
    void addTool(QSharedPointer<Tool> tool);
    // Puts a shape at an index of the drawing order (clamped to the list),
    // so that an undone deletion returns the shape to its place.
    void insertTool(int index, QSharedPointer<Tool> tool);
    // Removes this very shape object and returns the index it held, -1 when it
    // is not in the list. A removed current shape hands over to the new last shape.
    int removeToolInstance(const QSharedPointer<Tool> &tool);
    void removeLastTool();
    // Appends shapes taken from the layer earlier, without announcing them.
    void addTools(const QList<QSharedPointer<Tool>> &tools);
    // Empties the list given and fills it with the shapes in drawing order.
    void tools(QList<QSharedPointer<Tool>> &list) const;
    void editTool(QSharedPointer<InterfaceTool> tool);
    bool hasCurrentTool() const;
    // Whether a shape here, or below in the tree, waits for its brush image
    // or texture to arrive.
    virtual bool awaitsTextures() const;
    void invalidateCache();
    bool updateFlag() const { return mUpdate; }

    // A new shape of the named class; null for a name no class registered.
    static QSharedPointer<Tool> createTool(const QString &className);
    // Pass 0 reads the layer's QUuid, any other pass appends its shapes.
    void loadSettings(QSettings *settings, int pass);
    void saveSettings(QSettings *settings) const;

    // The receiver's slot gets (QUuid, QImage) of the given size at the
    // layer's next redraw, or at its next update when its image changed
    // after the last one it handed out.
    void requestImage(QSize size, QObject *receiver, const char *method);

public slots:
    void setUpdate(bool update) { mUpdate = update; }
    virtual void clear(bool recursive);
    void clear() { clear(true); }

protected:
    QUuid mUuid;
    QList<ToolEntry> mTools;
    QList<ImageRequest> mImageRequests;
    bool mUpdate = true;
    qint64 mLastUpdate = 0;
    LayerBuffer mStaticBuffer;
    LayerBuffer mDynamicBuffer;
    LayerBuffer mGroupBuffer;
    int mStaticCount = 0;
    int mDynamicCount = 0;
    QSharedPointer<Tool> mCurrentTool;

private:
    int indexOf(const QUuid &uuid) const;
    // The shape list changed below the top: both images start again from scratch.
    void invalidateImages();
    void moveEntry(int from, int to);
    void announceAdded(const QSharedPointer<Tool> &tool);
    void announceRemoved(const QSharedPointer<Tool> &tool);
    void removeEntryAt(int index);
    // Takes note of shapes changed since they were drawn: a settled one
    // restarts the images, any other has them redrawn.
    void noteChangedShapes();
    void recordDrawnShapes();
    void drawTool(GraphicsViewport *viewport, Tool *tool);
    int redrawStatic(GraphicsViewport *viewport);
    void redrawDynamic(GraphicsViewport *viewport, int first);
    LayerBuffer *shownBuffer();
    bool shownImageHandedOut();
    // Answers the waiting requests with the shown image, read back at each
    // size asked for; they stay queued while it has no framebuffer.
    void deliverImages();

    // The image last handed out, and its version then.
    const LayerBuffer *mHandedOutImage = nullptr;
    quint64 mHandedOutVersion = 0;
};

#endif // LAYERBASE_H
