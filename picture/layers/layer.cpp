/*
 * Implements a layer of the picture tree: a LayerBase with shapes, plus child layers, a mask and a
 * crossfade between children. update walks down from the root. It makes a whole-picture mask at a
 * layer's first update and advances a crossfade or updates the enabled children. For a non-root
 * layer with children it renders them into a group image. render blends a layer's image over the
 * picture so far with BlendShader. The root composes its enabled children through two framebuffers
 * that swap after each pass. Children are held weakly and ordered highest layerIndex first. State
 * goes to a binary record and to QSettings, the mask under "mask".
 */
#include "layer.h"

#include "app/app.h"
#include "app/files/boundedreader.h"
#include "app/opengl/openglfunctions.h"
#include "picture/render/blendshader.h"
#include "picture/render/graphicsviewport.h"
#include "picture/render/signaturenumber.h"
#include "picture/tools/shapes/toolpolygon.h"
#include "picture/tools/tool.h"

#include <QDataStream>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLShaderProgram>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace {

const quint32 LayerMagic = 0x4C415952; // "LAYR"
// Records below version 100 are refused; version 101 adds the uuid and each shape's class name.
const quint32 LayerVersion = 101;
// The least a shape takes in a record: the "TOOL" magic and version, three
// counts and the length of its vertex array.
const qint64 MinimumToolRecord = 24;

// Lets setParentLayer be invoked by name, queued too.
[[maybe_unused]] const int layerPointerType = qRegisterMetaType<QSharedPointer<Layer>>();

// The default mask's outline: the whole picture.
const QPolygonF WholePicture({QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)});

// The brush in stream form, used to compare a brush with the one the default mask was given.
QByteArray brushRecord(const Brush &brush)
{
    QByteArray record;
    QDataStream stream(&record, QIODevice::WriteOnly);
    brush.save(stream);
    return record;
}

// A stored real that is missing, not a number or not finite reads as the
// value a new layer has.
double finiteOr(double value, double initial, const char *what)
{
    if (std::isfinite(value))
        return value;
    qWarning().noquote() << QStringLiteral("Layer %1 is not a finite number; it reads as %2")
                                .arg(QString::fromLatin1(what))
                                .arg(initial);
    return initial;
}

double readReal(QSettings *settings, const QString &key, double initial)
{
    const QVariant value = settings->value(key);
    // An absent key keeps the initial value silently; a present one that is no number or not
    // finite is logged by finiteOr.
    if (!value.isValid())
        return initial;
    bool ok = false;
    const double real = value.toDouble(&ok);
    return finiteOr(ok ? real : qQNaN(), initial, qPrintable(key));
}

int readInt(QSettings *settings, const QString &key, int initial)
{
    bool ok = false;
    // A missing or non-numeric value gives ok as false and the initial value, with no warning.
    const int value = settings->value(key).toInt(&ok);
    return ok ? value : initial;
}

} // namespace

Layer::~Layer()
{
    mMask.reset();
    clear(true);
    freeGroupFramebuffers();
}

void Layer::update(GraphicsViewport *viewport, qint64 time)
{
    // Done once per layer: a layer that has a parent but no mask at its first update gets the
    // whole-picture mask. The root never gets one.
    if (!mInitialised) {
        if (mParent && !mMask)
            makeDefaultMask();
        mInitialised = true;
    }

    const QList<QSharedPointer<Layer>> children = childLayers();
    // A running crossfade with at least two children updates only the two children it mixes.
    // Otherwise every enabled child is updated, and any child that needs a redraw marks this layer
    // too.
    if (mCrossfade.speed() > 0.0 && children.size() >= 2) {
        crossfade(viewport, time, children);
    } else {
        for (const QSharedPointer<Layer> &child : children) {
            if (!child->isEnabled())
                continue;
            child->update(viewport, time);
            if (child->updateFlag())
                setUpdate(true);
        }
    }

    // The root draws nothing of its own and has no mask.
    if (!mParent) {
        mLastUpdate = time;
        return;
    }
    // Only child layers get here: their own shapes, then the mask, then the group image, then the
    // parent is told to redraw.
    LayerBase::update(viewport, time);
    if (LayerBase *mask = maskLayer())
        mask->update(viewport, time);
    updateGroupBuffer(viewport, time);
    mParent->setUpdate(true);
}

bool Layer::render(GraphicsViewport *viewport, qint64 time, QOpenGLFramebufferObject **source,
                   QOpenGLFramebufferObject **target, GLuint below)
{
    if (!mParent) {
        QList<QSharedPointer<Layer>> enabled = childLayers();
        enabled.erase(std::remove_if(enabled.begin(), enabled.end(),
                                     [](const QSharedPointer<Layer> &child) { return !child->isEnabled(); }),
                      enabled.end());
        // Opacity scales (controls, records, crossfades) never reach the output from the top level.
        return compose(viewport, time, enabled, source, target, true, below);
    }

    BlendShader::Input input;
    // Null for a layer without an image; then nothing is drawn and compose keeps its source as it
    // is.
    LayerBuffer *image = blendInput(&input);
    if (!image)
        return false;
    // The mode's program is shared by every layer of the picture.
    BlendShader shader;
    // The picture below is the caller's texture when one is given, else the current source
    // framebuffer. The caller has already bound the target.
    if (!shader.bind(below ? below : (*source)->texture(), input))
        return false;
    image->draw();
    shader.release();
    return true;
}

LayerBuffer *Layer::blendInput(BlendShader::Input *input)
{
    // The root has no image of its own to blend.
    LayerBuffer *image = mParent ? buffer() : nullptr;
    if (!image)
        return nullptr;
    LayerBase *mask = maskLayer();
    LayerBuffer *maskImage = mask ? mask->buffer() : nullptr;
    input->image = image->texture();
    // A mask that is still the untouched default covers everything, so it is passed as a flag
    // instead of a texture to sample.
    input->fullMask = maskImage && maskCoversPicture();
    input->mask = maskImage && !input->fullMask ? maskImage->texture() : 0;
    input->mode = mLayerMode;
    // The opacity used for blending: opacity 0.8 with a crossfade scale of 0.25 blends at 0.2.
    input->opacity = mOpacity * mOpacityScale;
    return image;
}

bool Layer::renderPair(GLuint source, Layer *first, Layer *second)
{
    BlendShader::Input inputs[2];
    LayerBuffer *firstImage = first->blendInput(&inputs[0]);
    // The second input is read only when the first layer has an image. Either one missing makes
    // the pair fail, and compose falls back to a single pass.
    LayerBuffer *secondImage = firstImage ? second->blendInput(&inputs[1]) : nullptr;
    BlendShader shader;
    if (!secondImage || !shader.bindPair(source, inputs[0], inputs[1]))
        return false;
    firstImage->drawPair(secondImage);
    shader.release();
    return true;
}

bool Layer::compose(GraphicsViewport *viewport, qint64 time, const QList<QSharedPointer<Layer>> &layers,
                    QOpenGLFramebufferObject **source, QOpenGLFramebufferObject **target, bool resetScale, GLuint below)
{
    QOpenGLFunctions_2_1 *f = currentOpenGLFunctions();
    if (!f)
        return false;
    bool composed = false;
    for (int i = 0; i < layers.size(); ++i) {
        // A target that cannot be bound skips this layer; the loop still moves on.
        if (!(*target)->bind())
            continue;
        f->glViewport(0, 0, (*target)->width(), (*target)->height());
        f->glColor4f(1, 1, 1, 1);
        Layer *layer = layers.at(i).data();
        Layer *next = i + 1 < layers.size() ? layers.at(i + 1).data() : nullptr;
        // With resetScale, as at the root, crossfade scales are cleared before drawing, so
        // top-level layers blend at their own opacity.
        if (resetScale) {
            layer->setOpacityScale(1.0);
            if (next)
                next->setOpacityScale(1.0);
        }
        // Two layers in one pass where both have images and their program
        // builds, else this one alone.
        const GLuint picture = !composed && below ? below : (*source)->texture();
        // Until the first pass has written, the picture below is the caller's texture when one is
        // given. After that it is always the source, which holds what has been composed so far.
        bool wrote = next && renderPair(picture, layer, next);
        // The pair also used up the next layer.
        if (wrote)
            ++i;
        else
            wrote = layer->render(viewport, time, source, target, picture);
        (*target)->release();
        // A layer that wrote nothing leaves the picture so far in the source.
        if (wrote) {
            // The target now holds the picture so far and becomes the next pass's source; after
            // the loop *source points at the result.
            std::swap(*source, *target);
            composed = true;
        }
    }
    // False when no layer wrote, as with an empty list or targets that never bind.
    return composed;
}

void Layer::crossfade(GraphicsViewport *viewport, qint64 time, const QList<QSharedPointer<Layer>> &children)
{
    // The elapsed time is passed in seconds: 40 ms since the last update becomes 0.04.
    mCrossfade.advance((time - mLastUpdate) / 1000.0, children.size());
    const QSharedPointer<Layer> &fadingOut = children.at(mCrossfade.layer1());
    const QSharedPointer<Layer> &fadingIn = children.at(mCrossfade.layer2());
    // Only the two mixed children are updated; the others keep their last state.
    if (fadingOut->isEnabled())
        fadingOut->update(viewport, time);
    if (fadingIn->isEnabled())
        fadingIn->update(viewport, time);

    // The two scales add up to one: at mix 0.3 the outgoing child blends at 0.7 of its opacity and
    // the incoming one at 0.3.
    if (fadingOut->isEnabled())
        fadingOut->setOpacityScale(1.0 - mCrossfade.mix());
    if (fadingIn->isEnabled())
        fadingIn->setOpacityScale(mCrossfade.mix());
    setUpdate(true);
}

void Layer::updateGroupBuffer(GraphicsViewport *viewport, qint64 time)
{
    QOpenGLFunctions_2_1 *f = currentOpenGLFunctions();
    const QSize size = viewport ? viewport->rect().size() : QSize();
    // Without a parent, children, an OpenGL context or framebuffers, the group image is freed, and
    // buffer() falls back to the layer's own shapes.
    if (!mParent || mChildren.isEmpty() || childLayers().isEmpty() || !f || !prepareGroupFramebuffers(size)) {
        mGroupBuffer.freeResources();
        freeGroupFramebuffers();
        mGroupSignature.clear();
        return;
    }

    // The layer's own shapes take part only when it has any.
    LayerBuffer *own = mStaticCount > 0 || mDynamicCount > 0 ? LayerBase::buffer() : nullptr;
    const QList<QSharedPointer<Layer>> shown = shownChildren();
    // Everything the group image depends on: the size, the background colour, the own image, and
    // each shown child's identity, mode, opacity, scale, image and mask.
    QVector<quint64> signature{quint64(size.width()), quint64(size.height()),
                               App::instance()->backgroundColour().rgba64()};
    LayerBuffer::addSignature(signature, own);
    addCompositeSignature(signature, shown);
    // With an unchanged signature and an existing image, the last group image is reused unless a
    // full redraw is forced.
    if (signature == mGroupSignature && mGroupBuffer.texture() && !App::instance()->forceRedraw())
        return;
    mGroupSignature.swap(signature);

    // The children over the cleared background, as the viewport composes the top level.
    GLint savedFramebuffer = 0;
    GLint savedViewport[4] = {0, 0, 0, 0};
    // The bound framebuffer, the viewport and the blending state are saved here and restored at
    // the end, so the caller's drawing state survives.
    f->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer);
    f->glGetIntegerv(GL_VIEWPORT, savedViewport);
    GLboolean blending = f->glIsEnabled(GL_BLEND);
    // Over transparent black the children make a picture whose colours are
    // weighted by its alpha, as if they lay over nothing.
    if (mGroupSource->bind()) {
        f->glViewport(0, 0, size.width(), size.height());
        f->glClearColor(0, 0, 0, 0);
        f->glClear(GL_COLOR_BUFFER_BIT);
        mGroupSource->release();
    }
    // Blending is off while composing, so each pass writes its result into the target instead of
    // mixing with what is there.
    f->glDisable(GL_BLEND);
    // The cleared source is the picture below the first child. Afterwards mGroupSource holds the
    // result, since compose swaps after every pass that wrote; if none wrote, it stays
    // transparent.
    compose(viewport, time, shown, &mGroupSource, &mGroupTarget, false);

    // The group image: the children's colours unweighted, so that the group
    // blends into its parent as its children would, times the layer's own
    // shapes where it has any.
    mGroupBuffer.invalidate();
    mGroupBuffer.begin(viewport);
    f->glColor4f(1, 1, 1, 1);
    // Where the program can't be built or bound, the weighted colours are drawn as they are.
    const bool unweighted = buildUnweightProgram() && mUnweightProgram->bind();
    LayerBuffer::drawFramebufferTexture(mGroupSource->texture());
    if (unweighted)
        mUnweightProgram->release();
    if (own) {
        f->glEnable(GL_BLEND);
        // Multiplies the group picture by the own shapes' colours (destination times source): a
        // 50% grey shape halves the children's colours under it.
        f->glBlendFunc(GL_DST_COLOR, GL_ZERO);
        own->drawTextured(GL_REPLACE);
        // The blend function goes back to plain replacement before blending is turned off.
        f->glBlendFunc(GL_ONE, GL_ZERO);
        f->glDisable(GL_BLEND);
    }
    mGroupBuffer.end(viewport);

    // Restores the framebuffer and viewport saved above.
    QOpenGLContext::currentContext()->functions()->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(savedFramebuffer));
    f->glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
    if (blending)
        f->glEnable(GL_BLEND);
}

LayerBuffer *Layer::buffer()
{
    // Once a group image exists it stands for the layer; until then the layer's own shapes do.
    if (mGroupSource && mGroupBuffer.texture())
        return &mGroupBuffer;
    return LayerBase::buffer();
}

bool Layer::prepareGroupFramebuffers(const QSize &size)
{
    // With no size (no viewport) or no framebuffer objects, no group is built.
    if (size.isEmpty() || !QOpenGLFramebufferObject::hasOpenGLFramebufferObjects())
        return false;
    for (QOpenGLFramebufferObject **framebuffer : {&mGroupSource, &mGroupTarget}) {
        // A framebuffer of another size, as after a viewport resize, is replaced; one of the right
        // size is kept.
        if (*framebuffer && (*framebuffer)->size() != size) {
            delete *framebuffer;
            *framebuffer = nullptr;
        }
        if (!*framebuffer)
            *framebuffer = new QOpenGLFramebufferObject(size);
    }
    return true;
}

bool Layer::buildUnweightProgram()
{
    // Built once and kept; a failed build is tried again at the next call.
    if (mUnweightProgram && mUnweightProgram->isLinked())
        return true;
    mUnweightProgram.reset(new QOpenGLShaderProgram());
    // The fragment shader divides the colour by its alpha to undo the weighting left by composing
    // over transparent black: (0.25, 0.25, 0.25, 0.5) becomes (0.5, 0.5, 0.5, 0.5). A fully
    // transparent texel becomes transparent black, so there is no division by zero.
    const bool built = mUnweightProgram->addShaderFromSourceCode(QOpenGLShader::Vertex,
                                                                 "#version 120\n"
                                                                 "void main()\n"
                                                                 "{\n"
                                                                 "    gl_Position = ftransform();\n"
                                                                 "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
                                                                 "}\n")
        && mUnweightProgram->addShaderFromSourceCode(
            QOpenGLShader::Fragment,
            "#version 120\n"
            "uniform sampler2D Tex0;\n"
            "void main()\n"
            "{\n"
            "    vec4 c = texture2D(Tex0, gl_TexCoord[0].st);\n"
            "    gl_FragColor = c.a > 0.0 ? vec4(c.rgb / c.a, c.a) : vec4(0.0);\n"
            "}\n")
        && mUnweightProgram->link();
    if (!built)
        return false;
    mUnweightProgram->bind();
    // Points the sampler at texture unit 0.
    mUnweightProgram->setUniformValue("Tex0", 0);
    mUnweightProgram->release();
    return true;
}

void Layer::freeGroupFramebuffers()
{
    delete mGroupSource;
    mGroupSource = nullptr;
    delete mGroupTarget;
    mGroupTarget = nullptr;
}

void Layer::addCompositeSignature(QVector<quint64> &signature, const QList<QSharedPointer<Layer>> &layers)
{
    for (const QSharedPointer<Layer> &layer : layers) {
        if (!layer->isEnabled())
            continue;
        // The pointer, mode, opacity and scale of each enabled layer; a change in any of them
        // gives a new signature and a rebuild.
        signature << signatureNumber(layer.data()) << quint64(layer->layerMode()) << signatureNumber(layer->opacity())
                  << signatureNumber(layer->opacityScale());
        LayerBuffer::addSignature(signature, layer->buffer());
        LayerBase *mask = layer->maskLayer();
        LayerBuffer::addSignature(signature, mask ? mask->buffer() : nullptr);
    }
}

QList<QSharedPointer<Layer>> Layer::shownChildren() const
{
    const QList<QSharedPointer<Layer>> children = childLayers();
    QList<QSharedPointer<Layer>> shown;
    // During a crossfade only the two mixed children are shown, in the order they have in the
    // child list.
    if (mCrossfade.speed() > 0.0 && children.size() >= 2) {
        const int first = qMin(mCrossfade.layer1(), mCrossfade.layer2());
        const int second = qMax(mCrossfade.layer1(), mCrossfade.layer2());
        for (int position : {first, second}) {
            // Positions out of range, as after children were removed, are skipped.
            if (position >= 0 && position < children.size())
                shown.append(children.at(position));
        }
    } else {
        shown = children;
    }
    shown.erase(std::remove_if(shown.begin(), shown.end(),
                               [](const QSharedPointer<Layer> &child) { return !child->isEnabled(); }),
                shown.end());
    return shown;
}

void Layer::clear(bool recursive)
{
    LayerBase::clear(recursive);
    // LayerBase clears this layer's own content; with recursive set, every child clears too.
    if (recursive) {
        for (const QSharedPointer<Layer> &child : childLayers())
            child->clear(true);
    }
    setUpdate(true);
}

QList<QSharedPointer<Layer>> Layer::childLayers() const
{
    QList<QSharedPointer<Layer>> children;
    // Children whose layers are gone are skipped here; their dead entries stay in mChildren.
    for (const QWeakPointer<Layer> &entry : mChildren) {
        if (QSharedPointer<Layer> child = entry.toStrongRef())
            children.append(child);
    }
    // Highest layerIndex first; compose draws in this order, so the first child lies under the
    // rest.
    std::sort(children.begin(), children.end(), [](const QSharedPointer<Layer> &a, const QSharedPointer<Layer> &b) {
        return a->layerIndex() > b->layerIndex();
    });
    return children;
}

QSharedPointer<InterfaceLayer> Layer::findLayerWhere(const std::function<bool(const Layer &)> &matches) const
{
    // Depth first: a child is checked before its own children, and the first match wins.
    for (const QSharedPointer<Layer> &child : childLayers()) {
        if (matches(*child))
            return child;
        if (QSharedPointer<InterfaceLayer> found = child->findLayerWhere(matches))
            return found;
    }
    return QSharedPointer<InterfaceLayer>();
}

QSharedPointer<InterfaceLayer> Layer::findChildLayer(const QString &name) const
{
    return findLayerWhere([&name](const Layer &layer) { return layer.objectName() == name; });
}

QSharedPointer<InterfaceLayer> Layer::findLayer(const QUuid &uuid) const
{
    return findLayerWhere([&uuid](const Layer &layer) { return layer.uuid() == uuid; });
}

void Layer::control(const QString &, const QString &name, const QVariantList &values)
{
    // Every control takes exactly one value; any other count is ignored.
    if (values.size() != 1)
        return;
    const QVariant &value = values.first();
    if (name == QLatin1String("opacity") || name == QLatin1String("opacity-scale")) {
        bool ok = false;
        // A value that is no number leaves the opacity as it was and asks for no redraw.
        const float number = value.toFloat(&ok);
        if (!ok)
            return;
        if (name == QLatin1String("opacity"))
            mOpacity = number;
        else
            mOpacityScale = number;
        setUpdate(true);
    } else if (name == QLatin1String("enabled")) {
        // Only a bool or a double switches; any other value just asks for a redraw.
        if (value.userType() == QMetaType::Bool)
            mEnabled = value.toBool();
        else if (value.userType() == QMetaType::Double)
            mEnabled = value.toDouble() > 0.0;
        setUpdate(true);
    }
}

void Layer::updateControlPath()
{
    QStringList names;
    // Object names from the top of the QObject parent chain down to this layer: "a" above "b"
    // gives "/a/b".
    for (const QObject *object = this; object; object = object->parent())
        names.prepend(object->objectName());
    mControlPath = QLatin1Char('/') + names.join(QLatin1Char('/'));
}

void Layer::setLayerMode(LayerMode mode)
{
    mLayerMode = mode;
    setUpdate(true);
}

void Layer::setParentLayer(QSharedPointer<Layer> parent)
{
    // Leaving the old parent removes every live entry with this uuid; dead entries are left.
    if (mParent) {
        QList<QWeakPointer<Layer>> &siblings = mParent->mChildren;
        siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                      [this](const QWeakPointer<Layer> &entry) {
                                          const QSharedPointer<Layer> sibling = entry.toStrongRef();
                                          return sibling && sibling->uuid() == uuid();
                                      }),
                       siblings.end());
        mParent.reset();
    }
    mParent = parent;
    if (mParent) {
        // The layer panel holds the layers: it hands out the shared pointer.
        const QSharedPointer<Layer> self = App::instance()->findLayer(uuid()).dynamicCast<Layer>();
        mParent->mChildren.append(self);
    }
}

void Layer::makeDefaultMask()
{
    // The mask is set before the polygon is made, so a layer without the polygon class still has
    // an empty mask and is not given another one.
    QSharedPointer<LayerBase> mask(new LayerBase);
    mMask = mask;
    const QSharedPointer<ToolPolygon> polygon = createTool(QStringLiteral("ToolPolygon")).objectCast<ToolPolygon>();
    if (!polygon) {
        qWarning() << "No polygon shape class: the default mask stays empty";
        return;
    }
    polygon->brush().setColor1(Qt::white);
    // The unit-square corners, matching WholePicture.
    polygon->addPoint(QPointF(0, 0));
    polygon->addPoint(QPointF(1, 0));
    polygon->addPoint(QPointF(1, 1));
    polygon->addPoint(QPointF(0, 1));
    polygon->rebuild();
    polygon->finishEditing();
    mask->addTool(polygon.staticCast<Tool>());
    mDefaultMaskShape = polygon;
    // The brush as first made, so maskCoversPicture can tell when it has been changed.
    mDefaultMaskBrush = brushRecord(polygon->brush());
}

bool Layer::maskCoversPicture() const
{
    const QSharedPointer<ToolPolygon> shape = mDefaultMaskShape.toStrongRef();
    const LayerBase *mask = maskLayer();
    if (!shape || !mask)
        return false;
    QList<QSharedPointer<Tool>> shapes;
    mask->tools(shapes);
    // The mask counts as covering the picture only while it holds that one shape untouched:
    // visible, untransformed, the four corners and the first brush. Any edit makes the mask be
    // sampled as a texture.
    return shapes.size() == 1 && shapes.first() == shape && shape->isVisible() && shape->transform().isIdentity()
        && shape->points() == WholePicture && brushRecord(shape->brush()) == mDefaultMaskBrush;
}

bool Layer::awaitsTextures() const
{
    if (LayerBase::awaitsTextures())
        return true;
    if (const LayerBase *mask = maskLayer(); mask && mask->awaitsTextures())
        return true;
    const QList<QSharedPointer<Layer>> children = childLayers();
    // A child at any depth that is still waiting makes this layer wait too.
    return std::any_of(children.cbegin(), children.cend(),
                       [](const QSharedPointer<Layer> &child) { return child->awaitsTextures(); });
}

LayerBase *Layer::maskLayer() const
{
    return dynamic_cast<LayerBase *>(mMask.data());
}

void Layer::save(QDataStream *stream)
{
    QList<QSharedPointer<Tool>> shapes;
    // load reads these fields in the same order.
    tools(shapes);
    *stream << LayerMagic << LayerVersion << mOpacity << mOpacityScale << mCrossfade.speed() << mLastUpdate
            << qint32(mCrossfade.layer1()) << qint32(mCrossfade.layer2()) << mCrossfade.mix() << mUuid
            << quint32(shapes.size());
    for (const QSharedPointer<Tool> &shape : qAsConst(shapes)) {
        *stream << QString::fromLatin1(shape->metaObject()->className());
        shape->save(*stream);
    }
}

void Layer::load(QDataStream *stream)
{
    QDataStream &in = *stream;
    quint32 magic = 0;
    quint32 version = 0;
    in >> magic >> version;
    // A record of another kind or below version 100 leaves the layer as it is; any version above
    // 101 is read as 101.
    if (magic != LayerMagic || version < 100)
        return;

    double opacity = 0.0;
    double opacityScale = 0.0;
    double speed = 0.0;
    qint64 lastUpdate = 0;
    qint32 layer1 = 0;
    qint32 layer2 = 0;
    double mix = 0.0;
    // Version 100 records carry no uuid, so the layer keeps its own.
    QUuid uuid = mUuid;
    in >> opacity >> opacityScale >> speed >> lastUpdate >> layer1 >> layer2 >> mix;
    if (version >= 101)
        in >> uuid;
    // Checked before anything is assigned, so a short record changes nothing.
    if (in.status() != QDataStream::Ok) {
        qWarning() << "Layer record rejected: it ends early";
        return;
    }
    const LayerCrossfade initial;
    // Each real that is not finite falls back to the value a new layer has.
    mOpacity = finiteOr(opacity, InitialOpacity, "opacity");
    mOpacityScale = finiteOr(opacityScale, InitialOpacity, "opacity scale");
    mCrossfade.setSpeed(finiteOr(speed, initial.speed(), "speed"));
    mLastUpdate = lastUpdate;
    mCrossfade.setLayers(layer1, layer2);
    mCrossfade.setMix(finiteOr(mix, initial.mix(), "mix"));
    mUuid = uuid;
    updateControlPath();

    // In version 101 each shape also carries its class name, so the size of that string's length
    // prefix is added to the least bytes a shape takes.
    const qint64 classNameSize = version >= 101 ? BoundedReader::elementSize<quint32>(in) : 0;
    quint32 count = 0;
    // The count is checked by readCount against that least size per shape; when the check fails,
    // no shape is read.
    if (!BoundedReader::readCount(in, MinimumToolRecord + classNameSize, "layer shape", count))
        return;
    for (quint32 i = 0; i < count; ++i) {
        QString className;
        if (version >= 101)
            in >> className;
        // An unknown or empty class name (as in every version 100 record) gives a plain Tool.
        QSharedPointer<Tool> shape = createTool(className);
        if (!shape)
            shape = QSharedPointer<Tool>::create();
        // The first damaged shape ends the loop; the shapes read before it are kept.
        if (in.status() != QDataStream::Ok || shape->load(in) == 0) {
            qWarning().noquote() << QStringLiteral("Layer \"%1\": shape %2 of %3 is damaged; the rest is skipped")
                                        .arg(mUuid.toString())
                                        .arg(i + 1)
                                        .arg(count);
            break;
        }
        mTools.append(ToolEntry{false, shape});
    }
    // The last shape read becomes the current one.
    if (!mTools.isEmpty())
        mCurrentTool = mTools.last().mTool;
}

void Layer::saveSettings(QSettings *settings)
{
    // A layer that was never updated has no mask yet: store the one it would get.
    if (!mMask)
        makeDefaultMask();
    // Stored under plain keys in the caller's current group; the mask goes into the "mask"
    // subgroup.
    settings->setValue(QStringLiteral("opacity"), mOpacity);
    settings->setValue(QStringLiteral("opacity-scale"), mOpacityScale);
    settings->setValue(QStringLiteral("speed"), mCrossfade.speed());
    settings->setValue(QStringLiteral("layer1"), mCrossfade.layer1());
    settings->setValue(QStringLiteral("layer2"), mCrossfade.layer2());
    settings->setValue(QStringLiteral("mix"), mCrossfade.mix());
    LayerBase::saveSettings(settings);
    settings->beginGroup(QStringLiteral("mask"));
    maskLayer()->saveSettings(settings);
    settings->endGroup();
}

void Layer::loadSettings(QSettings *settings, int pass)
{
    // The layer's own values are read only in the first pass; LayerBase and the mask are given
    // every pass.
    if (pass == 0) {
        const LayerCrossfade initial;
        mOpacity = readReal(settings, QStringLiteral("opacity"), InitialOpacity);
        mOpacityScale = readReal(settings, QStringLiteral("opacity-scale"), InitialOpacity);
        mCrossfade.setSpeed(readReal(settings, QStringLiteral("speed"), initial.speed()));
        mCrossfade.setLayers(readInt(settings, QStringLiteral("layer1"), initial.layer1()),
                             readInt(settings, QStringLiteral("layer2"), initial.layer2()));
        mCrossfade.setMix(readReal(settings, QStringLiteral("mix"), initial.mix()));
    }
    LayerBase::loadSettings(settings, pass);
    // The mask read from the record replaces the default one, even when empty.
    if (!mMask)
        mMask = QSharedPointer<LayerBase>::create();
    // The mask's settings come from the "mask" subgroup that saveSettings writes.
    settings->beginGroup(QStringLiteral("mask"));
    maskLayer()->loadSettings(settings, pass);
    settings->endGroup();
}
