#include "graphicsviewport.h"

#include "app/app.h"
#include "graphicsoutput.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_2_1>

namespace {

QOpenGLFunctions_2_1 *currentFunctions()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    QOpenGLFunctions_2_1 *functions = context ? context->versionFunctions<QOpenGLFunctions_2_1>() : nullptr;
    if (!functions || !functions->initializeOpenGLFunctions())
        return nullptr;
    return functions;
}

// The picture's projection: the unit square, (0,0) top left, y down.
void loadUnitSquare(QOpenGLFunctions_2_1 *functions)
{
    functions->glMatrixMode(GL_PROJECTION);
    functions->glLoadIdentity();
    functions->glOrtho(0, 1, 1, 0, -1, 1);
    functions->glMatrixMode(GL_MODELVIEW);
    functions->glLoadIdentity();
}

void clearTo(QOpenGLFunctions_2_1 *functions, const QColor &colour)
{
    functions->glClearColor(colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF());
    functions->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

} // namespace

GraphicsViewport::GraphicsViewport(GraphicsOutput *window)
    : QObject(window)
    , mOutput(window)
{
}

GraphicsViewport::~GraphicsViewport()
{
    delete mFramebufferA;
    delete mFramebufferB;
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
        if (!*framebuffer)
            *framebuffer = new QOpenGLFramebufferObject(mRect.size(), QOpenGLFramebufferObject::CombinedDepthStencil);
    }
    return true;
}

void GraphicsViewport::update(qint64 time)
{
    Q_UNUSED(time)
}

void GraphicsViewport::clear()
{
}

void GraphicsViewport::render(qint64 time)
{
    Q_UNUSED(time)
    QOpenGLFunctions_2_1 *functions = currentFunctions();
    if (!functions)
        return;
    App *app = App::instance();
    const qreal ratio = mOutput ? mOutput->devicePixelRatio() : 1.0;
    functions->glViewport(mRect.x(), mRect.y(), mRect.width(), mRect.height());
    if (!prepareFramebuffers())
        return;

    if (mFramebufferB->bind()) {
        functions->glViewport(0, 0, mFramebufferB->width(), mFramebufferB->height());
        clearTo(functions, app->backgroundColour());
        mFramebufferB->release();
    }

    QOpenGLFramebufferObject::bindDefault();
    drawComposite(functions, ratio);
    drawCursor(functions, ratio);
}

void GraphicsViewport::drawComposite(QOpenGLFunctions_2_1 *functions, qreal ratio)
{
    if (!mFramebufferB || !mFramebufferB->texture())
        return;
    functions->glViewport(0, 0, int(mRect.width() * ratio), int(mRect.height() * ratio));
    // These matrices and this viewport stay for the next tick's layer drawing.
    loadUnitSquare(functions);
    functions->glDisable(GL_BLEND);
    functions->glColor4f(1, 1, 1, 1);
    functions->glActiveTexture(GL_TEXTURE0);
    functions->glBindTexture(GL_TEXTURE_2D, mFramebufferB->texture());
    functions->glEnable(GL_TEXTURE_2D);
    // The framebuffer's top row is at t = 1: this shows the picture upright.
    functions->glBegin(GL_QUADS);
    functions->glTexCoord2f(0, 1);
    functions->glVertex2f(0, 0);
    functions->glTexCoord2f(1, 1);
    functions->glVertex2f(1, 0);
    functions->glTexCoord2f(1, 0);
    functions->glVertex2f(1, 1);
    functions->glTexCoord2f(0, 0);
    functions->glVertex2f(0, 1);
    functions->glEnd();
    functions->glBindTexture(GL_TEXTURE_2D, 0);
    functions->glDisable(GL_TEXTURE_2D);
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
