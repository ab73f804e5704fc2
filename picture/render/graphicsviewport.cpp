#include "graphicsviewport.h"

#include "app/app.h"
#include "app/opengl/openglfunctions.h"
#include "graphicsoutput.h"
#include "layerbuffer.h"
#include "picture/layers/layer.h"
#include "signaturenumber.h"

#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_2_1>

namespace {

// The whole framebuffer cleared to the colour, left unbound.
void clearTo(QOpenGLFunctions_2_1 *functions, QOpenGLFramebufferObject *framebuffer, const QColor &colour)
{
    if (!framebuffer->bind())
        return;
    functions->glViewport(0, 0, framebuffer->width(), framebuffer->height());
    functions->glClearColor(colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF());
    functions->glClear(GL_COLOR_BUFFER_BIT);
    framebuffer->release();
}

LayerBuffer *imageOf(const QSharedPointer<InterfaceLayer> &layer)
{
    LayerBase *base = dynamic_cast<LayerBase *>(layer.data());
    return base ? base->buffer() : nullptr;
}

} // namespace

void GraphicsViewport::loadProjection(QOpenGLFunctions_2_1 *functions)
{
    functions->glMatrixMode(GL_PROJECTION);
    functions->glLoadIdentity();
    functions->glOrtho(0, 1, 1, 0, -1, 1);
    functions->glMatrixMode(GL_MODELVIEW);
    functions->glLoadIdentity();
}

GraphicsViewport::GraphicsViewport(GraphicsOutput *window)
    : QObject(window)
    , mOutput(window)
    , mRootLayer(new Layer())
{
    mRootLayer->setObjectName(QStringLiteral("layers"));
    // The tree holds the handler weakly: once this viewport is gone the path does nothing.
    App::instance()->registerControlHandler(QStringLiteral("/layers"), this, "handleControl");
}

GraphicsViewport::~GraphicsViewport()
{
    delete mFramebufferA;
    delete mFramebufferB;
    delete mBackground;
}

QSharedPointer<InterfaceLayer> GraphicsViewport::rootLayer() const
{
    return mRootLayer;
}

QSharedPointer<InterfaceLayer> GraphicsViewport::findLayer(const QUuid &uuid) const
{
    return mRootLayer->findLayer(uuid);
}

void GraphicsViewport::handleControl(const QString &path, const QString &rest, const QVariantList &values)
{
    QStringList parts = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QSharedPointer<Layer> current = mRootLayer;
    while (!parts.isEmpty()) {
        QSharedPointer<Layer> found = qSharedPointerDynamicCast<Layer>(current->findChildLayer(parts.first()));
        if (!found)
            break;
        parts.removeFirst();
        current = found;
    }
    if (!parts.isEmpty())
        current->control(path, parts.join(QLatin1Char('/')), values);
}

void GraphicsViewport::setRect(int x, int y, int width, int height)
{
    mRect = QRect(x, y, width, height);
    emit resized();
}

bool GraphicsViewport::prepareFramebuffers()
{
    if (!QOpenGLFramebufferObject::hasOpenGLFramebufferObjects()) {
        if (!mFramebuffersMissing)
            qCritical() << "The output needs OpenGL framebuffer objects: nothing will be shown";
        mFramebuffersMissing = true;
        return false;
    }
    if (mRect.isEmpty())
        return false;
    for (QOpenGLFramebufferObject **framebuffer : {&mFramebufferA, &mFramebufferB}) {
        if (*framebuffer && (*framebuffer)->size() != mRect.size()) {
            delete *framebuffer;
            *framebuffer = nullptr;
        }
        // Colour only: composing draws full-picture quads and never tests depth or stencil.
        if (!*framebuffer) {
            *framebuffer = new QOpenGLFramebufferObject(mRect.size(), QOpenGLFramebufferObject::NoAttachment);
            mCompositeRequested = true;
            mPictureInB = false;
        }
    }
    if (!mBackground) {
        mBackground = new QOpenGLFramebufferObject(QSize(1, 1), QOpenGLFramebufferObject::NoAttachment);
        mBackgroundColour = QColor();
        // Read at any point of the picture, the texel gives its colour unfiltered.
        if (QOpenGLFunctions_2_1 *functions = currentOpenGLFunctions()) {
            functions->glBindTexture(GL_TEXTURE_2D, mBackground->texture());
            functions->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            functions->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            functions->glBindTexture(GL_TEXTURE_2D, 0);
        }
    }
    return true;
}

void GraphicsViewport::update(qint64 time)
{
    mRootLayer->update(this, time);
}

void GraphicsViewport::clear()
{
    mRootLayer->clear(true);
}

void GraphicsViewport::setHeld(bool held)
{
    // What changed during the hold is composed at once after it.
    if (mHeld && !held)
        mCompositeRequested = true;
    mHeld = held;
}

bool GraphicsViewport::render(qint64 time, bool present)
{
    QOpenGLFunctions_2_1 *functions = currentOpenGLFunctions();
    if (!functions)
        return false;
    const qreal ratio = mOutput ? mOutput->devicePixelRatio() : 1.0;
    functions->glViewport(mRect.x(), mRect.y(), mRect.width(), mRect.height());
    if (!prepareFramebuffers())
        return false;

    if (mHeld) {
        // B keeps the picture shown; new framebuffers show the background.
        if (!mPictureInB) {
            clearTo(functions, mFramebufferB, App::instance()->backgroundColour());
            mPictureInB = true;
            present = true;
        }
        // Asked for a frame (exposed, a screenshot): the same picture again.
        present = present || mCompositeRequested;
        mCompositeRequested = false;
    } else {
        // An unchanged picture is still in B: composing it again would give the same pixels.
        QVector<quint64> composite = compositeSignature();
        if (mCompositeRequested || App::instance()->forceRedraw() || composite != mCompositeSignature) {
            compose(functions, time);
            mCompositeSignature.swap(composite);
            mCompositeRequested = false;
            mPictureInB = true;
            ++mCompositions;
            present = true;
        }
    }
    QVector<quint64> window = windowSignature(ratio);
    if (!present && window == mWindowSignature)
        return false;
    mWindowSignature.swap(window);
    QOpenGLFramebufferObject::bindDefault();
    drawComposite(functions, ratio);
    drawCursor(functions, ratio);
    return true;
}

QVector<quint64> GraphicsViewport::compositeSignature() const
{
    App *app = App::instance();
    QVector<quint64> signature;
    signature << quint64(mRect.width()) << quint64(mRect.height()) << app->backgroundColour().rgba64();
    if (const QSharedPointer<InterfaceLayer> mask = app->selectedLayerMask()) {
        signature << signatureNumber(mask.data());
        LayerBuffer::addSignature(signature, imageOf(mask));
        return signature;
    }
    // What the root composes of each top-level layer (Layer::render).
    Layer::addCompositeSignature(signature, mRootLayer->childLayers());
    return signature;
}

QVector<quint64> GraphicsViewport::windowSignature(qreal ratio) const
{
    App *app = App::instance();
    // The cross's position matters only while it is drawn.
    if (!app->currentLayer() || !mCursorActive || !app->showEditControls())
        return {signatureNumber(ratio)};
    return {signatureNumber(ratio), signatureNumber(mCursorPosition.x()), signatureNumber(mCursorPosition.y())};
}

void GraphicsViewport::compose(QOpenGLFunctions_2_1 *functions, qint64 time)
{
    App *app = App::instance();
    const QSharedPointer<InterfaceLayer> mask = app->selectedLayerMask();
    if (mask) {
        clearTo(functions, mFramebufferB, QColor(0, 0, 0, 0));
        if (showMask(functions, mask))
            std::swap(mFramebufferA, mFramebufferB);
        functions->glColor4f(1, 1, 1, 1);
        return;
    }
    // The first layer that writes blends over the background's texel, which
    // holds what a picture cleared to it would: the picture is cleared only
    // when no layer writes.
    const QColor background = app->backgroundColour();
    if (mBackgroundColour != background) {
        clearTo(functions, mBackground, background);
        mBackgroundColour = background;
    }
    // The shader's output replaces the target's pixels: no blending.
    functions->glDisable(GL_BLEND);
    if (!mRootLayer->render(this, time, &mFramebufferB, &mFramebufferA, mBackground->texture()))
        clearTo(functions, mFramebufferB, background);
}

bool GraphicsViewport::showMask(QOpenGLFunctions_2_1 *functions, const QSharedPointer<InterfaceLayer> &mask)
{
    LayerBase *maskLayer = dynamic_cast<LayerBase *>(mask.data());
    LayerBuffer *image = maskLayer ? maskLayer->buffer() : nullptr;
    // Without an image B keeps its clear colour rather than A's old frame.
    if (!image || !mFramebufferA->bind())
        return false;
    functions->glViewport(0, 0, mFramebufferA->width(), mFramebufferA->height());
    functions->glEnable(GL_BLEND);
    functions->glBlendEquation(GL_FUNC_ADD);
    functions->glBlendColor(0, 0, 0, 0);
    functions->glBlendFunc(GL_ONE, GL_ZERO);
    functions->glColor4f(1, 1, 1, 1);
    image->drawTextured(GL_MODULATE);
    mFramebufferA->release();
    return true;
}

void GraphicsViewport::drawComposite(QOpenGLFunctions_2_1 *functions, qreal ratio)
{
    if (!mFramebufferB || !mFramebufferB->texture())
        return;
    const QRect window(0, 0, int(mRect.width() * ratio), int(mRect.height() * ratio));
    functions->glViewport(window.x(), window.y(), window.width(), window.height());
    // These matrices and this viewport stay for the next tick's layer drawing.
    loadProjection(functions);
    functions->glDisable(GL_BLEND);
    functions->glColor4f(1, 1, 1, 1);
    // Pixel for pixel, the picture is copied onto the window rather than
    // drawn there as a texture: the same pixels without a pass that reads them.
    if (window.size() == mFramebufferB->size() && QOpenGLFramebufferObject::hasOpenGLFramebufferBlit()) {
        QOpenGLFramebufferObject::blitFramebuffer(nullptr, window, mFramebufferB, window, GL_COLOR_BUFFER_BIT,
                                                  GL_NEAREST, 0, 0,
                                                  QOpenGLFramebufferObject::RestoreFramebufferBindingToDefault);
        return;
    }
    LayerBuffer::drawFramebufferTexture(mFramebufferB->texture());
}

void GraphicsViewport::drawCursor(QOpenGLFunctions_2_1 *functions, qreal ratio)
{
    App *app = App::instance();
    if (!app->currentLayer() || !mCursorActive || !app->showEditControls() || mRect.isEmpty())
        return;
    // The cross inverts what lies under it.
    const qreal x = mCursorPosition.x();
    const qreal y = mCursorPosition.y();
    const qreal hx = 10 * ratio / mRect.width();
    const qreal hy = 10 * ratio / mRect.height();
    functions->glColor4f(1, 1, 1, 1);
    functions->glEnable(GL_COLOR_LOGIC_OP);
    functions->glLogicOp(GL_XOR);
    functions->glBegin(GL_LINES);
    functions->glVertex2d(x - hx, y);
    functions->glVertex2d(x + hx, y);
    functions->glVertex2d(x, y - hy);
    functions->glVertex2d(x, y + hy);
    functions->glEnd();
    functions->glDisable(GL_COLOR_LOGIC_OP);
    functions->glLogicOp(GL_COPY);
}
