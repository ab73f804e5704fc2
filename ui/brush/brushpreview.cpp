/*
 * Draws the unit square from (0,0) to (1,1) with whatever state the brush binds. The current
 * colour's alpha is set to 0.5, and texturing on unit 0 is switched off. Each corner gets one
 * interleaved vertex: its position, then a unit 0 coordinate from texMat0 applied to the corner,
 * then a unit 1 coordinate from texMat1 applied to what mapTexCoord returns for a sample at that
 * corner. The client arrays are turned on, drawn and turned off before release.
 */
#include "brushpreview.h"

#include "app/app.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/brush/brush.h"
#include "picture/tools/inputpoint.h"
#include "picture/tools/tool.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_1_3>
#include <QVector4D>

namespace {

// Writes x, y, z, w into four consecutive floats. The vertex layout writes up to index 9, so
// Tool::VertexFloats must be at least 10 or the corners overlap.
void store(float *vertex, const QVector4D &value)
{
    vertex[0] = value.x();
    vertex[1] = value.y();
    vertex[2] = value.z();
    vertex[3] = value.w();
}

} // namespace

void BrushPreview::draw(const Brush &brush, GraphicsViewport *viewport)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    auto *f = context ? context->versionFunctions<QOpenGLFunctions_1_3>() : nullptr;
    // With no current context or no 1.3 functions, nothing is bound, so returning here needs no
    // release.
    if (!f || !f->initializeOpenGLFunctions())
        return;

    brush.bind();
    // Half the opacity of the colour the brush set.
    GLfloat colour[4];
    // The colour is read back after bind(), so it is the one the brush set.
    f->glGetFloatv(GL_CURRENT_COLOR, colour);
    f->glColor4f(colour[0], colour[1], colour[2], 0.5f);

    // Without a viewport the size is QSize(), that is -1 by -1.
    const QSize size = viewport ? viewport->rect().size() : QSize();
    const qint64 now = App::wallClock();
    // The corners run around the square in turn, as GL_QUADS needs; a crossed order would draw a
    // bow tie.
    const QPointF corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    float vertices[4 * Tool::VertexFloats];
    for (int i = 0; i < 4; ++i) {
        const QPointF &corner = corners[i];
        float *vertex = vertices + i * Tool::VertexFloats;
        vertex[0] = float(corner.x());
        vertex[1] = float(corner.y());
        // With an identity texMat0, corner (1,0) gives (1,0,0,1).
        store(vertex + 2, brush.texMat0() * QVector4D(float(corner.x()), float(corner.y()), 0.0f, 1.0f));
        // All four samples share one time, taken once above.
        const InputPoint sample(viewport, corner, false, false, now);
        const QPointF st = brush.mapTexCoord(sample, corner, corner, size);
        store(vertex + 6, brush.texMat1() * QVector4D(float(st.x()), float(st.y()), 0.0f, 1.0f));
    }

    // The full vertex width lets each array step over the other fields.
    const GLsizei stride = Tool::VertexFloats * sizeof(float);
    f->glEnableClientState(GL_VERTEX_ARRAY);
    f->glVertexPointer(2, GL_FLOAT, stride, vertices);
    for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1}) {
        f->glClientActiveTexture(unit);
        f->glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        f->glTexCoordPointer(4, GL_FLOAT, stride, vertices + (unit == GL_TEXTURE0 ? 2 : 6));
    }
    // The brush image is left out of the preview.
    f->glActiveTexture(GL_TEXTURE0);
    f->glDisable(GL_TEXTURE_2D);
    f->glDrawArrays(GL_QUADS, 0, 4);
    // Turning the units off in reverse leaves unit 0 as the client-active texture afterwards.
    for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE0}) {
        f->glClientActiveTexture(unit);
        f->glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    f->glDisableClientState(GL_VERTEX_ARRAY);

    brush.release();
}
