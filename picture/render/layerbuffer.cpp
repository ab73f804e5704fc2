/*
 * Keeps one off-screen image per layer from tick to tick. begin() saves the bound framebuffer and
 * GL viewport, rebuilds the resources when the viewport size, the framebuffer mode or the sample
 * count changed, and binds the multisampled or texture framebuffer. It then clears the image when
 * it is dirty or, without framebuffers, draws the kept texture back into the current framebuffer.
 * end() resolves the drawing by a blit, a release or a read-back into a power-of-two texture,
 * raises the version and restores what begin() saved. begin() and end() must be paired under the
 * same current context, and the drawing helpers texture the unit square with coordinates from
 * texCoords().
 */
#include "layerbuffer.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_2_1>

#include "app/app.h"
#include "app/opengl/openglfunctions.h"
#include "graphicsviewport.h"
#include "signaturenumber.h"

namespace {

// A null viewport gives an empty rectangle, so begin() and end() return without touching OpenGL.
QRect viewportRect(GraphicsViewport *viewport)
{
    return viewport ? viewport->rect() : QRect();
}

// Corners in the order (0,0), (1,0), (1,1), (0,1); every texture coordinate array here lists its
// corners in the same order.
const float squareVertices[8] = {0, 0, 1, 0, 1, 1, 0, 1};

// The unit square with these texture coordinates on unit 0.
void drawSquare(QOpenGLFunctions_2_1 *f, const float *coords)
{
    f->glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        f->glTexCoord2f(coords[2 * i], coords[2 * i + 1]);
        f->glVertex2f(squareVertices[2 * i], squareVertices[2 * i + 1]);
    }
    f->glEnd();
}

// The framebuffer's pixels as an image with straight colours beside their
// alpha, which is what a layer's image holds: the framebuffer's reader takes
// them for premultiplied ones.
QImage straightImage(const QOpenGLFramebufferObject &framebuffer)
{
    // reinterpretAsFormat relabels the bytes without converting them, so each colour keeps the
    // value the framebuffer held.
    QImage image = framebuffer.toImage();
    // Images in any other format are returned as read.
    if (image.format() == QImage::Format_ARGB32_Premultiplied)
        image.reinterpretAsFormat(QImage::Format_ARGB32);
    else if (image.format() == QImage::Format_RGBA8888_Premultiplied)
        image.reinterpretAsFormat(QImage::Format_RGBA8888);
    return image;
}

} // namespace

LayerBuffer::LayerBuffer(QObject *parent)
    : QObject(parent)
{
}

LayerBuffer::~LayerBuffer()
{
    freeResources();
}

void LayerBuffer::begin(GraphicsViewport *viewport)
{
    QOpenGLFunctions_2_1 *f = currentOpenGLFunctions();
    const QRect rect = viewportRect(viewport);
    if (!f || rect.isEmpty())
        return;
    // A new size frees everything; a fresh framebuffer sets mDirty, and a read-back buffer with no
    // texture is cleared, so no stale pixels carry over.
    if (mSize != rect.size()) {
        freeResources();
        mSize = rect.size();
    }

    const App *app = App::instance();
    // Framebuffers need both the application setting and driver support; otherwise the read-back
    // path is used.
    const bool useFrameBuffer = app->usingFrameBuffers() && QOpenGLFramebufferObject::hasOpenGLFramebufferObjects();
    // Multisampling is used only where a blit exists, because end() resolves by a blit; a negative
    // sample count from the app becomes 0.
    const int samples =
        useFrameBuffer && QOpenGLFramebufferObject::hasOpenGLFramebufferBlit() ? qMax(0, app->effectiveSamples()) : 0;
    // Resources made for another mode or sample count are rebuilt, image included.
    if (hasResources() && (useFrameBuffer != mMadeForFrameBuffer || samples != this->samples())) {
        // Dirtied as well, because the kept pixels were in the freed resources.
        freeResources();
        mDirty = true;
    }
    mMadeForFrameBuffer = useFrameBuffer;

    // Saved before anything is bound, so end() can restore whichever framebuffer and viewport the
    // caller had.
    f->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &mSavedFramebuffer);
    f->glGetIntegerv(GL_VIEWPORT, mSavedViewport);
    // Set only once a drawing really starts; end() checks it, so an end() after an early return
    // from begin() does nothing.
    mBegun = true;

    if (useFrameBuffer) {
        // Creates only what is missing; each framebuffer made here dirties the image, so it is
        // cleared below.
        createFrameBuffers(samples);
        // Drawing goes to the multisampled framebuffer when there is one; end() blits it into the
        // texture framebuffer.
        if (mMultisampleFbo)
            mMultisampleFbo->bind();
        else
            mTextureFbo->bind();
    }
    // The GL viewport covers exactly the buffer, so the unit square of the picture's projection
    // fills the whole image.
    f->glViewport(0, 0, mSize.width(), mSize.height());

    if (mDirty) {
        clearImage(f);
        mDirty = false;
    } else if (!mTextureFbo) {
        // Drawing goes to the current framebuffer: bring the kept image back first.
        if (mTexture) {
            // Blending is off, the colour is white and the mode is GL_REPLACE, so the kept texels
            // come back unchanged.
            f->glDisable(GL_BLEND);
            f->glColor4f(1, 1, 1, 1);
            f->glActiveTexture(GL_TEXTURE0);
            f->glEnable(GL_TEXTURE_2D);
            f->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
            f->glBindTexture(GL_TEXTURE_2D, mTexture);
            draw();
            f->glBindTexture(GL_TEXTURE_2D, 0);
            f->glDisable(GL_TEXTURE_2D);
        } else {
            // No texture has been read back yet, so there is nothing to restore.
            clearImage(f);
        }
    }
}

void LayerBuffer::end(GraphicsViewport *viewport)
{
    QOpenGLFunctions_2_1 *f = currentOpenGLFunctions();
    // Returns without restoring anything unless begin() reached the point of saving state.
    if (!f || !mBegun || viewportRect(viewport).isEmpty())
        return;
    mBegun = false;

    if (mMultisampleFbo) {
        mMultisampleFbo->release();
        const QRect rect(QPoint(0, 0), mSize);
        // Resolves the samples into the single-sample texture framebuffer; the binding is restored
        // at the end of this method anyway.
        QOpenGLFramebufferObject::blitFramebuffer(mTextureFbo, rect, mMultisampleFbo, rect, GL_COLOR_BUFFER_BIT,
                                                  GL_NEAREST, 0, 0,
                                                  QOpenGLFramebufferObject::DontRestoreFramebufferBinding);
    } else if (mTextureFbo) {
        mTextureFbo->release();
    } else {
        // Without framebuffers the drawing sits in the current framebuffer, so it is copied into
        // the kept texture.
        readBack(f);
    }
    // From the first completed drawing on, texCoords() uses the flipped order; the flag is never
    // cleared.
    mCompleted = true;
    // The new version changes the buffer's entry in a composite's signature.
    ++mVersion;

    // Rebinds the framebuffer saved by begin(), which may be the window's own.
    QOpenGLContext::currentContext()->functions()->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(mSavedFramebuffer));
    f->glViewport(mSavedViewport[0], mSavedViewport[1], mSavedViewport[2], mSavedViewport[3]);
}

void LayerBuffer::createFrameBuffers(int samples)
{
    // The sample count is recorded so the next begin() can tell whether a different count needs a
    // rebuild.
    if (samples > 0 && !mMultisampleFbo) {
        QOpenGLFramebufferObjectFormat format;
        // Colour only: no depth or stencil attachment.
        format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
        format.setSamples(samples);
        mMultisampleFbo = new QOpenGLFramebufferObject(mSize, format);
        mMultisampleCount = samples;
        mDirty = true;
    }
    if (!mTextureFbo) {
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
        format.setTextureTarget(GL_TEXTURE_2D);
        mTextureFbo = new QOpenGLFramebufferObject(mSize, format);
        // The ratio of the requested size to the size the framebuffer reports; 1 by 1 when they
        // match.
        mTexCoordScale = QSizeF(float(mSize.width()) / float(mTextureFbo->width()),
                                float(mSize.height()) / float(mTextureFbo->height()));
        mDirty = true;
    }
}

void LayerBuffer::clearImage(QOpenGLFunctions_2_1 *f)
{
    // Clears to the application's background colour rather than to transparent, so a cleared image
    // shows the background.
    const QColor &colour = App::instance()->backgroundColour();
    f->glClearColor(colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF());
    f->glClear(GL_COLOR_BUFFER_BIT);
}

void LayerBuffer::readBack(QOpenGLFunctions_2_1 *f)
{
    const int w = mSize.width();
    const int h = mSize.height();
    // The pixel buffer only grows; for example 640×480 needs 1,228,800 bytes.
    if (mPixels.size() < w * h * 4)
        mPixels.resize(w * h * 4);
    // Reads the bound framebuffer's w×h corner, bottom row first.
    f->glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, mPixels.data());

    if (!mTexture) {
        // The texture is made once per size; for example 640×480 gives 1024×1024 and a coordinate
        // scale of 0.625 by 0.46875.
        mTextureSize = potSquare(mSize);
        mTexCoordScale = QSizeF(float(w) / float(mTextureSize.width()), float(h) / float(mTextureSize.height()));
        f->glGenTextures(1, &mTexture);
        f->glBindTexture(GL_TEXTURE_2D, mTexture);
        f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, mTextureSize.width(), mTextureSize.height(), 0, GL_RGBA,
                        GL_UNSIGNED_BYTE, nullptr);
        // Nearest filtering, so each texel maps to one pixel.
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    } else {
        f->glBindTexture(GL_TEXTURE_2D, mTexture);
    }
    // Only the w×h corner of the storage is updated; the rest stays unused.
    f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, mPixels.constData());
}

void LayerBuffer::texCoords(float *coords) const
{
    const float sx = float(mTexCoordScale.width());
    const float sy = float(mTexCoordScale.height());
    // A framebuffer's texture holds the image's top row at t = sy.
    if (mCompleted) {
        const float upright[8] = {0, sy, sx, sy, sx, 0, 0, 0};
        std::copy(upright, upright + 8, coords);
    } else {
        const float plain[8] = {0, 0, sx, 0, sx, sy, 0, sy};
        std::copy(plain, plain + 8, coords);
    }
}

void LayerBuffer::draw()
{
    QOpenGLFunctions_2_1 *f = currentOpenGLFunctions();
    if (!f)
        return;
    float coords[8];
    texCoords(coords);
    drawSquare(f, coords);
    // Counts the quad as two triangles for the application's statistics.
    App::instance()->addTriangles(2);
}

void LayerBuffer::drawTextured(GLint mode)
{
    QOpenGLFunctions_2_1 *f = currentOpenGLFunctions();
    if (!f)
        return;
    f->glActiveTexture(GL_TEXTURE0);
    f->glEnable(GL_TEXTURE_2D);
    // GL_REPLACE shows the texels as they are; GL_MODULATE multiplies them by the current colour.
    f->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
    f->glBindTexture(GL_TEXTURE_2D, texture());
    draw();
    f->glBindTexture(GL_TEXTURE_2D, 0);
    f->glDisable(GL_TEXTURE_2D);
}

void LayerBuffer::addSignature(QVector<quint64> &signature, const LayerBuffer *image)
{
    // Three numbers per buffer: its address (0 for none), its texture name and its version. A
    // freed and rebuilt buffer differs by version even if the texture name is reused.
    signature << signatureNumber(image) << (image ? image->texture() : 0) << (image ? image->version() : 0);
}

void LayerBuffer::drawFramebufferTexture(GLuint texture)
{
    QOpenGLFunctions_2_1 *f = currentOpenGLFunctions();
    if (!f)
        return;
    f->glActiveTexture(GL_TEXTURE0);
    f->glEnable(GL_TEXTURE_2D);
    f->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    f->glBindTexture(GL_TEXTURE_2D, texture);
    // A framebuffer's top row is at t = 1.
    const float upright[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    drawSquare(f, upright);
    // Leaves the environment at GL_MODULATE, unlike drawTextured(), which leaves its mode set.
    f->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    f->glBindTexture(GL_TEXTURE_2D, 0);
    f->glDisable(GL_TEXTURE_2D);
}

void LayerBuffer::drawPair(LayerBuffer *other)
{
    QOpenGLFunctions_2_1 *f = currentOpenGLFunctions();
    if (!f || !other)
        return;
    float coords0[8];
    float coords1[8];
    texCoords(coords0);
    other->texCoords(coords1);

    // Client arrays give both units their own coordinates; the caller binds a texture on each
    // unit.
    f->glVertexPointer(2, GL_FLOAT, 0, squareVertices);
    f->glEnableClientState(GL_VERTEX_ARRAY);
    f->glClientActiveTexture(GL_TEXTURE0);
    f->glTexCoordPointer(2, GL_FLOAT, 0, coords0);
    f->glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    f->glClientActiveTexture(GL_TEXTURE1);
    f->glTexCoordPointer(2, GL_FLOAT, 0, coords1);
    f->glEnableClientState(GL_TEXTURE_COORD_ARRAY);

    f->glDrawArrays(GL_QUADS, 0, 4);

    f->glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    // Leaves client unit 0 active and all arrays disabled.
    f->glClientActiveTexture(GL_TEXTURE0);
    f->glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    f->glDisableClientState(GL_VERTEX_ARRAY);
    App::instance()->addTriangles(2);
}

void LayerBuffer::copyFrom(GraphicsViewport *viewport, LayerBuffer *source, bool keepBound)
{
    // begin() binds the target; with keepBound the caller may keep drawing into it and must call
    // end() itself.
    begin(viewport);
    QOpenGLFunctions_2_1 *f = currentOpenGLFunctions();
    if (f && source) {
        // No blending and a white colour, so the copy replaces the target's pixels.
        f->glDisable(GL_BLEND);
        f->glColor4f(1, 1, 1, 1);
        // Pixel for pixel into a framebuffer of one sample the image is
        // copied, without a pass that reads it as a texture.
        if (mBegun && mTextureFbo && !mMultisampleFbo && source->mTextureFbo && source->mSize == mSize
            && QOpenGLFramebufferObject::hasOpenGLFramebufferBlit()) {
            const QRect rect(QPoint(0, 0), mSize);
            QOpenGLFramebufferObject::blitFramebuffer(mTextureFbo, rect, source->mTextureFbo, rect, GL_COLOR_BUFFER_BIT,
                                                      GL_NEAREST, 0, 0,
                                                      QOpenGLFramebufferObject::DontRestoreFramebufferBinding);
            // The blit leaves another framebuffer bound, so the target is bound again for any
            // drawing done while it is kept bound.
            mTextureFbo->bind();
        } else {
            // Any other case draws the source's texture over the whole target.
            source->drawTextured(GL_REPLACE);
        }
    }
    if (!keepBound)
        end(viewport);
}

void LayerBuffer::freeResources()
{
    // Raising the version on free makes signatures differ even if the same texture names come
    // back.
    if (hasResources())
        ++mVersion;
    delete mMultisampleFbo;
    mMultisampleFbo = nullptr;
    delete mTextureFbo;
    mTextureFbo = nullptr;
    if (mTexture) {
        // A texture name belongs to a context: without one current it cannot be deleted.
        if (QOpenGLFunctions_2_1 *f = currentOpenGLFunctions())
            f->glDeleteTextures(1, &mTexture);
        else
            qWarning() << "Layer buffer texture released without an OpenGL context";
        // The name is dropped whether or not it could be deleted.
        mTexture = 0;
    }
}

bool LayerBuffer::hasResources() const
{
    return mMultisampleFbo || mTextureFbo || mTexture;
}

GLuint LayerBuffer::texture() const
{
    // The framebuffer's texture comes first; the read-back texture is used only without one.
    if (mTextureFbo)
        return mTextureFbo->texture();
    return mTexture;
}

QImage LayerBuffer::toImage() const
{
    // Null in read-back mode.
    return mTextureFbo ? straightImage(*mTextureFbo) : QImage();
}

QImage LayerBuffer::toImage(const QSize &size) const
{
    if (!mTextureFbo || size.isEmpty())
        return QImage();
    // The same size needs no scaling.
    if (size == mSize)
        return toImage();
    if (!QOpenGLFramebufferObject::hasOpenGLFramebufferBlit())
        return toImage().scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Each pixel of the small image takes the nearest one of the picture.
    QOpenGLFramebufferObject scaled(size, QOpenGLFramebufferObject::NoAttachment);
    QOpenGLFramebufferObject::blitFramebuffer(&scaled, QRect(QPoint(0, 0), size), mTextureFbo,
                                              QRect(QPoint(0, 0), mSize), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    return straightImage(scaled);
}

int LayerBuffer::samples() const
{
    // 0 without a multisampled framebuffer, whatever count was recorded before.
    return mMultisampleFbo ? mMultisampleCount : 0;
}

QSize LayerBuffer::potSquare(const QSize &size)
{
    auto pot = [](int value) {
        int p = 1;
        // The smallest power of two not below the value: 300 gives 512, and 0 or 1 gives 1.
        while (p < value)
            p <<= 1;
        return p;
    };
    // The larger side decides: 640×480 gives 1024×1024.
    const int side = qMax(pot(size.width()), pot(size.height()));
    return QSize(side, side);
}
