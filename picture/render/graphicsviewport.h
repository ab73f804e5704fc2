#ifndef GRAPHICSVIEWPORT_H
#define GRAPHICSVIEWPORT_H

#include "interfaces/interfaceviewport.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QSharedPointer>
#include <QVariantList>
#include <QVector>

class GraphicsOutput;
class InterfaceLayer;
class Layer;
class QOpenGLFramebufferObject;
class QOpenGLFunctions_2_1;

// One view of the output window: owns the root layer "layers" of the picture,
// composes the picture into two framebuffers (the second holds the finished
// frame), or shows the mask being edited instead, draws it on the window with
// the pointer cross, answers the control paths below "/layers", and tells the
// layers the output size through its rectangle.
class GraphicsViewport : public QObject, public InterfaceViewport
{
    Q_OBJECT
    Q_INTERFACES(InterfaceViewport)

public:
    explicit GraphicsViewport(GraphicsOutput *window = nullptr);
    ~GraphicsViewport() override;

    // The picture's projection: the unit square, (0,0) top left, y down.
    static void loadProjection(QOpenGLFunctions_2_1 *functions);
    // Both need the output's context current and the picture's projection.
    void update(qint64 time);
    // Composes the picture again when anything it is made of changed since
    // the last composite (or one was asked for), and draws it on the window
    // when it was composed, the pointer cross changed or `present` says so.
    // True when it drew on the window.
    bool render(qint64 time, bool present);
    // The next render() composes even if nothing changed.
    void requestComposite() { mCompositeRequested = true; }
    // While held, render() composes nothing: the window keeps the picture it
    // showed (the background, when the framebuffers are new), drawn again
    // when it must be, while the layers still update. Once the hold ends the
    // picture is composed again.
    void setHeld(bool held);
    bool isHeld() const { return mHeld; }
    // How many times the picture was composed.
    int compositions() const { return mCompositions; }

    QSharedPointer<InterfaceLayer> rootLayer() const;
    QSharedPointer<InterfaceLayer> findLayer(const QUuid &uuid) const;

    // The finished picture after render(); null before the first frame.
    QOpenGLFramebufferObject *compositeFramebuffer() const { return mFramebufferB; }

    // The viewport rectangle in window pixels, (0, 0, width, height).
    QRect rect() const { return mRect; }
    void setRect(int x, int y, int width, int height);

    QPointF cursorPosition() const { return mCursorPosition; }
    bool cursorActive() const { return mCursorActive; }
    bool toolDecorationChanged() const { return mToolDecorationChanged; }
    QPointF displaceOrigin() const { return mDisplaceOrigin; }

public slots:
    // Drops every shape of every layer; masks keep theirs.
    void clear();
    // Values for "/layers/<layer>/.../<layer>/<value>": each name is found
    // depth-first below the previous layer; the rest goes to the last one found.
    void handleControl(const QString &path, const QString &rest, const QVariantList &values);
    void setCursorPosition(QPointF position) { mCursorPosition = position; }
    void setCursorActive(bool active) { mCursorActive = active; }
    void setToolDecorationChanged(bool changed) { mToolDecorationChanged = changed; }
    void setToolDecorationChanged() { mToolDecorationChanged = true; }
    void setDisplaceOrigin(QPointF origin) { mDisplaceOrigin = origin; }

signals:
    void resized();

private:
    // Re-creates both framebuffers (colour only) when the rectangle's size
    // has changed, and makes the background's texel.
    bool prepareFramebuffers();
    // Everything a composite is made of, or what the window shows besides
    // it, as numbers: equal signatures give equal pictures.
    QVector<quint64> compositeSignature() const;
    QVector<quint64> windowSignature(qreal ratio) const;
    void compose(QOpenGLFunctions_2_1 *functions, qint64 time);
    // Draws the mask's image alone into B; false when it has none.
    bool showMask(QOpenGLFunctions_2_1 *functions, const QSharedPointer<InterfaceLayer> &mask);
    void drawComposite(QOpenGLFunctions_2_1 *functions, qreal ratio);
    void drawCursor(QOpenGLFunctions_2_1 *functions, qreal ratio);

    GraphicsOutput *mOutput = nullptr;
    QOpenGLFramebufferObject *mFramebufferA = nullptr;
    QOpenGLFramebufferObject *mFramebufferB = nullptr;
    // One texel of the background colour, which the first layer that writes
    // blends over, and the colour it holds (invalid until cleared).
    QOpenGLFramebufferObject *mBackground = nullptr;
    QColor mBackgroundColour;
    QSharedPointer<Layer> mRootLayer;
    QRect mRect;
    QPointF mDisplaceOrigin;
    QPointF mCursorPosition = QPointF(0.5, 0.5);
    bool mCursorActive = false;
    bool mToolDecorationChanged = false;
    bool mFramebuffersMissing = false;
    bool mCompositeRequested = true;
    bool mHeld = false;
    // Whether B holds a picture of the framebuffers' size.
    bool mPictureInB = false;
    int mCompositions = 0;
    QVector<quint64> mCompositeSignature;
    QVector<quint64> mWindowSignature;
};

#endif // GRAPHICSVIEWPORT_H
