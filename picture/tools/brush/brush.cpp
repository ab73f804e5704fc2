/*
 * Wraps a brush record that several brushes can share, holding the colours, the two texture slots,
 * their map modes and matrices, the blending state, the scroll speed and the origins. Every setter
 * writes the record and stamps it with the current time and a new version. The texture slots keep
 * use counts on their textures; a texture that is still opening is named by its id in an awaited
 * field, and the brush listens to the arrivals signal until nothing is awaited. bind() and
 * release() apply and undo the colour, blending and texture state on the current OpenGL context
 * and must be called in pairs. Records are saved to and loaded from data streams (versions 100 and
 * 101) and settings groups.
 */
#include "brush.h"

#include "app/app.h"
#include "app/files/variantreader.h"
#include "app/opengl/openglfunctions.h"
#include "interfaces/interfacetexture.h"
#include "picture/tools/inputpoint.h"
#include "textures/texture.h"
#include "textures/texturearrivals.h"
#include "textures/texturestandin.h"

#include <QDataStream>
#include <QDateTime>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_2_1>
#include <QSettings>

#include <cmath>

namespace {

// Binding needs a current OpenGL 2.1 context; say so when there is none.
QOpenGLFunctions_2_1 *drawingFunctions()
{
    // A null result is warned about here, and the callers return without drawing.
    QOpenGLFunctions_2_1 *functions = currentOpenGLFunctions();
    if (!functions)
        qWarning() << "Brush needs a current OpenGL 2.1 context";
    return functions;
}

// A colour as records hold it: a QColor, a colour name, or an ARGB unsigned int.
QColor colourFromVariant(const QVariant &variant)
{
    // An unsigned int is taken as ARGB with its alpha; any other variant goes through QVariant's
    // conversion to QColor.
    if (variant.userType() == QMetaType::UInt)
        return QColor::fromRgba(variant.toUInt());
    return variant.value<QColor>();
}

GLenum readEnum(const QSettings &settings, const QString &key, GLenum defaultValue)
{
    // Enums are stored as ints; a missing key gives the default.
    return GLenum(settings.value(key, int(defaultValue)).toInt());
}

TexMapMode readMapMode(const QSettings &settings, const QString &key, TexMapMode defaultValue)
{
    // Stored as an int; a missing key gives the default.
    return TexMapMode(settings.value(key, int(defaultValue)).toInt());
}

} // namespace

Brush::Brush()
    : mData(new BrushData())
{
}

Brush::Brush(const Brush &other)
    : QObject()
    , mData(other.mData)
{
    // The copy is a new QObject with its own connections, so it must listen for textures the
    // shared record still awaits.
    awaitArrivals();
}

Brush::~Brush() = default;

void Brush::updateDataTime(qint64 time)
{
    mData->mTimeUpdate = time;
    // A fresh version on every change, so anything comparing versions sees the edit even when the
    // time stamp is the same.
    mData->mVersion = BrushData::nextVersion();
}

void Brush::updateDataTime()
{
    updateDataTime(QDateTime::currentMSecsSinceEpoch());
}

void Brush::setColor1(QColor colour)
{
    mData->mColour1 = colour;
    updateDataTime();
}

void Brush::setColor2(QColor colour)
{
    mData->mColour2 = colour;
    updateDataTime();
}

void Brush::replaceTexture(QSharedPointer<Texture> &slot, const QSharedPointer<Texture> &texture, int uses)
{
    // The old texture loses the uses the new one gains; setting the same texture again leaves its
    // count unchanged.
    if (slot)
        slot->addUse(-uses);
    slot = texture;
    if (slot)
        slot->addUse(uses);
    updateDataTime();
}

// A texture set replaces one still awaited.
void Brush::setTexture0(QSharedPointer<Texture> texture)
{
    // Clearing the awaited id first means a later arrival for it cannot overwrite the texture set
    // here.
    mData->mAwaitedTexture0 = QUuid();
    replaceTexture(mData->mTexture0, texture, 1);
}

// While a shape is being drawn or edited it shares this record, and the
// texture counts once for the main brush and once for the shape.
void Brush::setTexture1(QSharedPointer<Texture> texture)
{
    mData->mAwaitedTexture1 = QUuid();
    // For example, while editing, the new texture gains 2 uses and the old one loses 2.
    replaceTexture(mData->mTexture1, texture, App::instance()->toolEditing() ? 2 : 1);
}

void Brush::pickTexture1(InterfaceTexture *source)
{
    // A null source clears the slot.
    const QSharedPointer<Texture> texture = source ? source->texture() : QSharedPointer<Texture>();
    setTexture1(texture);
    // Waits only for a source whose texture is not there yet and is expected to arrive; the slot
    // stays empty until then.
    if (texture || !source || !TextureArrivals::instance()->isExpected(source->uuid()))
        return;
    mData->mAwaitedTexture1 = source->uuid();
    awaitArrivals();
}

void Brush::setTexMapMode0(TexMapMode mode)
{
    mData->mTexMapMode0 = mode;
    updateDataTime();
}

void Brush::setTexMapMode1(TexMapMode mode)
{
    mData->mTexMapMode1 = mode;
    updateDataTime();
}

void Brush::setTexMat0(QMatrix4x4 matrix)
{
    mData->mTexMat0 = matrix;
    updateDataTime();
}

void Brush::setTexMat1(QMatrix4x4 matrix)
{
    mData->mTexMat1 = matrix;
    updateDataTime();
}

void Brush::setBlendingEnabled(bool on)
{
    mData->mBlendEnabled = on;
    updateDataTime();
}

void Brush::setBlendingEquation(GLenum equation)
{
    mData->mBlendEquationRGB = equation;
    mData->mBlendEquationAlpha = equation;
    updateDataTime();
}

void Brush::setBlendingEquationRGB(GLenum equation)
{
    mData->mBlendEquationRGB = equation;
    updateDataTime();
}

void Brush::setBlendingEquationAlpha(GLenum equation)
{
    mData->mBlendEquationAlpha = equation;
    updateDataTime();
}

void Brush::setBlendingFuncSrc(GLenum factor)
{
    mData->mBlendSrcRGB = factor;
    mData->mBlendSrcAlpha = factor;
    updateDataTime();
}

void Brush::setBlendingFuncSrcRGB(GLenum factor)
{
    mData->mBlendSrcRGB = factor;
    updateDataTime();
}

void Brush::setBlendingFuncSrcAlpha(GLenum factor)
{
    mData->mBlendSrcAlpha = factor;
    updateDataTime();
}

void Brush::setBlendingFuncDst(GLenum factor)
{
    mData->mBlendDstRGB = factor;
    mData->mBlendDstAlpha = factor;
    updateDataTime();
}

void Brush::setBlendingFuncDstRGB(GLenum factor)
{
    mData->mBlendDstRGB = factor;
    updateDataTime();
}

void Brush::setBlendingFuncDstAlpha(GLenum factor)
{
    mData->mBlendDstAlpha = factor;
    updateDataTime();
}

void Brush::setBlendingLogicOp(GLenum op)
{
    mData->mLogicOp = op;
    updateDataTime();
}

void Brush::setSpeedX(double speed)
{
    mData->mSpeedX = speed;
    updateDataTime();
}

void Brush::setPeriodX(double period)
{
    mData->mPeriodX = period;
    updateDataTime();
}

void Brush::setStartTime(qint64 time)
{
    mData->mTimeStart = time;
    updateDataTime();
}

void Brush::setOriginTool(QPointF origin)
{
    mData->mOriginTool = origin;
    updateDataTime();
}

void Brush::setOriginTexture(QPointF origin)
{
    mData->mOriginTexture = origin;
    updateDataTime();
}

void Brush::setOriginInput(QPointF origin)
{
    mData->mOriginInput = origin;
    updateDataTime();
}

void Brush::setWrapX(GLenum wrap)
{
    mData->mWrapX = wrap;
    updateDataTime();
}

void Brush::setWrapY(GLenum wrap)
{
    mData->mWrapY = wrap;
    updateDataTime();
}

void Brush::detach()
{
    // The copy shares both textures; use counts stay as they are.
    if (mData->ref.loadRelaxed() != 1)
        mData = new BrushData(*mData);
    // The copy keeps the awaited ids, so this brush keeps listening for them.
    awaitArrivals();
}

void Brush::setBrushData(Brush &other)
{
    // Both brushes now share one record; whichever brush first receives an arrival fills the slot
    // for both.
    mData = other.mData;
    awaitArrivals();
}

void Brush::updateControl(QString path, QVariantList args)
{
    // Only "color1/a" is handled: "/color1/a" splits into "color1" and "a"; any other path is
    // ignored.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < 2 || parts.at(0) != QLatin1String("color1") || parts.at(1) != QLatin1String("a")
        || args.isEmpty())
        return;
    bool ok = false;
    float alpha = args.first().toFloat(&ok);
    if (!ok)
        return;
    // Clamped to [0, 1]; NaN fails the first test and becomes 0, and 1.5 becomes 1.
    if (!(alpha > 0.0f))
        alpha = 0.0f;
    else if (alpha > 1.0f)
        alpha = 1.0f;
    // Goes through setColor1 so the time and version are stamped.
    QColor colour = mData->mColour1;
    colour.setAlphaF(alpha);
    setColor1(colour);
}

void Brush::retainTextures()
{
    // mHolders counts the layers holding a shape of this record; takeArrival gives an arriving
    // texture one use for each of them.
    ++mData->mHolders;
    if (mData->mTexture0)
        mData->mTexture0->addUse(1);
    if (mData->mTexture1)
        mData->mTexture1->addUse(1);
}

void Brush::releaseTextures()
{
    // Must mirror retainTextures, or the textures' use counts drift.
    --mData->mHolders;
    if (mData->mTexture0)
        mData->mTexture0->addUse(-1);
    if (mData->mTexture1)
        mData->mTexture1->addUse(-1);
}

bool Brush::isAwaitingTexture() const
{
    return !mData->mAwaitedTexture0.isNull() || !mData->mAwaitedTexture1.isNull();
}

void Brush::awaitArrivals()
{
    // UniqueConnection keeps repeated calls from connecting twice.
    if (isAwaitingTexture())
        connect(TextureArrivals::instance(), &TextureArrivals::arrived, this, &Brush::takeArrival,
                Qt::UniqueConnection);
}

void Brush::takeArrival(const QUuid &uuid, const QSharedPointer<Texture> &arrived)
{
    BrushData &d = *mData;
    // Another brush of the same record may have taken it already.
    const bool awaited = d.mAwaitedTexture0 == uuid || d.mAwaitedTexture1 == uuid
        || (arrived && (d.mTexture0 == arrived || d.mTexture1 == arrived));
    // A file that could not be opened leaves a stand-in, so the shape keeps
    // naming the entry. The use a resolved name gives, and one for each layer
    // that holds a shape of the record.
    const QSharedPointer<Texture> texture = arrived ? arrived : TextureStandIn::of(uuid);
    // Each slot is checked on its own, so an id awaited in both slots fills both.
    if (d.mAwaitedTexture0 == uuid) {
        d.mAwaitedTexture0 = QUuid();
        replaceTexture(d.mTexture0, texture, 1 + d.mHolders);
    }
    if (d.mAwaitedTexture1 == uuid) {
        d.mAwaitedTexture1 = QUuid();
        replaceTexture(d.mTexture1, texture, 1 + d.mHolders);
    }
    // Stops listening only when neither slot awaits anything.
    if (!isAwaitingTexture())
        disconnect(TextureArrivals::instance(), &TextureArrivals::arrived, this, &Brush::takeArrival);
    if (awaited && arrived)
        emit textureArrived();
}

bool Brush::isAnimated() const
{
    // Texture 0 animated is enough; the scroll speed counts only with texture 1, the texture it
    // moves.
    if (mData->mTexture0 && mData->mTexture0->isAnimated())
        return true;
    if (!mData->mTexture1)
        return false;
    return mData->mTexture1->isAnimated() || mData->mSpeedX != 0.0;
}

qint64 Brush::lastUpdate() const
{
    // A scrolling brush always reports the current time.
    if (mData->mSpeedX != 0.0)
        return QDateTime::currentMSecsSinceEpoch();
    // Otherwise the latest of the record's stamp and each texture's update.
    qint64 latest = mData->mTimeUpdate;
    if (mData->mTexture0)
        latest = qMax(latest, mData->mTexture0->lastUpdate());
    if (mData->mTexture1)
        latest = qMax(latest, mData->mTexture1->lastUpdate());
    return latest;
}

void Brush::bind() const
{
    QOpenGLFunctions_2_1 *f = drawingFunctions();
    if (!f)
        return;
    QOpenGLContext *context = QOpenGLContext::currentContext();
    // The feature queries go through the context's plain function table.
    const QOpenGLFunctions *features = context->functions();
    const BrushData &d = *mData;

    // Colour 1 becomes the current colour that both texture units combine with.
    f->glColor4f(float(d.mColour1.redF()), float(d.mColour1.greenF()), float(d.mColour1.blueF()),
                 float(d.mColour1.alphaF()));
    if (d.mBlendEnabled)
        f->glEnable(GL_BLEND);
    else
        f->glDisable(GL_BLEND);

    // Without separate equations the RGB equation serves both; without either, the equation is
    // left as it was.
    if (features->hasOpenGLFeature(QOpenGLFunctions::BlendEquationSeparate))
        f->glBlendEquationSeparate(d.mBlendEquationRGB, d.mBlendEquationAlpha);
    else if (features->hasOpenGLFeature(QOpenGLFunctions::BlendEquation))
        f->glBlendEquation(d.mBlendEquationRGB);
    // Without separate factors the RGB factors serve both.
    if (features->hasOpenGLFeature(QOpenGLFunctions::BlendFuncSeparate))
        f->glBlendFuncSeparate(d.mBlendSrcRGB, d.mBlendDstRGB, d.mBlendSrcAlpha, d.mBlendDstAlpha);
    else
        f->glBlendFunc(d.mBlendSrcRGB, d.mBlendDstRGB);

    // Unit 0: the brush image, blended into the colour.
    if (d.mTexture0) {
        f->glActiveTexture(GL_TEXTURE0);
        // GL_BLEND mixes the current colour toward the environment colour by each texel's value.
        f->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
        d.mTexture0->bind();
    }

    // Unit 1: the texture, modulated, with its wrap modes and matrix.
    if (d.mTexture1) {
        f->glActiveTexture(GL_TEXTURE1);
        f->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        d.mTexture1->bind();

        // The wrap modes are set only when a 2D texture ended up bound on unit 1.
        GLint bound = 0;
        f->glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        if (bound != 0) {
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(d.mWrapX));
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(d.mWrapY));
        }

        QMatrix4x4 matrix;
        GLint boundRectangle = 0;
        // The rectangle binding is queried only where the extension exists; otherwise it stays 0.
        if (context->hasExtension(QByteArrayLiteral("GL_ARB_texture_rectangle"))
            || context->hasExtension(QByteArrayLiteral("GL_EXT_texture_rectangle")))
            f->glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &boundRectangle);
        if (boundRectangle != 0) {
            // Rectangle textures are addressed in texels and stored upside
            // down: (s, t) becomes (w * s, h * (1 - t)).
            const QSize size = d.mTexture1->textureSize();
            // QMatrix4x4 multiplies on the right, so the last step applies first: with height 100,
            // t = 0.25 becomes 100 × (1 − 0.25) = 75.
            matrix.scale(1.0f, -1.0f, 1.0f);
            matrix.translate(0.0f, -float(size.height()), 0.0f);
            matrix.scale(float(size.width()), float(size.height()), 1.0f);
        }
        // Shapes give coordinates over the picture (0 to 1); a picture
        // padded into larger storage fills only its top-left part. Scaled
        // here, as the texture is bound, every shape kind finds the picture
        // wherever the storage size was decided and whenever it changes.
        const QSizeF used = d.mTexture1->usedFraction();
        // For example, a used fraction of 0.5 by 0.5 maps s = 1 to 0.5, the right edge of the
        // picture in its storage.
        matrix.scale(float(used.width()), float(used.height()), 1.0f);
        if (boundRectangle == 0) {
            // Scroll left by speed cycles a second, keeping the offset in [0, 1).
            const double cycles = double(App::instance()->globalTime()) / 1000.0 * d.mSpeedX;
            // For example, 2,500 ms at speed 0.5 gives 1.25 cycles and an offset of −0.25, applied
            // before the used-fraction scale.
            matrix.translate(-float(cycles - std::floor(cycles)), 0.0f, 0.0f);
        }
        f->glMatrixMode(GL_TEXTURE);
        // Loads the matrix into unit 1's texture matrix, the active unit, and leaves model-view as
        // the current mode.
        f->glLoadMatrixf(matrix.constData());
        f->glMatrixMode(GL_MODELVIEW);
    }
}

void Brush::release() const
{
    const BrushData &d = *mData;
    // Nothing was bound or enabled, so no context is needed.
    if (!d.mTexture0 && !d.mTexture1 && !d.mBlendEnabled)
        return;
    QOpenGLFunctions_2_1 *f = drawingFunctions();
    if (!f)
        return;

    if (d.mTexture1) {
        f->glActiveTexture(GL_TEXTURE1);
        // GL_MODULATE and an identity texture matrix, so later drawing on unit 1 is not
        // transformed.
        f->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        d.mTexture1->release();
        f->glMatrixMode(GL_TEXTURE);
        f->glLoadIdentity();
        f->glMatrixMode(GL_MODELVIEW);
    }
    // Unit 0 is left active, as it was before bind.
    if (d.mTexture0 || d.mTexture1)
        f->glActiveTexture(GL_TEXTURE0);
    if (d.mTexture0) {
        f->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        d.mTexture0->release();
    }
    // Blending is disabled only if this brush enabled it.
    if (d.mBlendEnabled)
        f->glDisable(GL_BLEND);
}

QPointF Brush::mapTexCoord(const InputPoint &point, const QPointF &position, const QPointF &coordinate,
                           const QSize &outputSize) const
{
    // Only texture 1's map mode matters; without texture 1 the vertex coordinate is returned as
    // given.
    const QSharedPointer<Texture> &texture = mData->mTexture1;
    if (!texture)
        return coordinate;
    const QSize image = texture->imageSize();
    const bool sized = image.width() > 0 && image.height() > 0 && outputSize.width() > 0 && outputSize.height() > 0;

    QPointF c = position;
    switch (mData->mTexMapMode1) {
    case TexMapMode::Fit:
    case TexMapMode::Fill:
        // Without an image or an output size there is no aspect to keep:
        // stretch rather than divide by zero.
        if (sized) {
            const double iw = image.width();
            const double ih = image.height();
            const double ow = outputSize.width();
            const double oh = outputSize.height();
            // For example, an image of 200×100 in a 400×400 output: Fit gives k = 2, sw = 400 and
            // sh = 200, and position y = 0.25 maps to (100 − 100) / 200 = 0, the image's top edge;
            // Fill gives k = 4.
            const double k = mData->mTexMapMode1 == TexMapMode::Fit ? qMin(oh / ih, ow / iw) : qMax(oh / ih, ow / iw);
            const double sw = iw * k;
            const double sh = ih * k;
            c = QPointF((position.x() * ow - (ow - sw) / 2.0) / sw, (position.y() * oh - (oh - sh) / 2.0) / sh);
        }
        break;
    case TexMapMode::Vertex:
        c = coordinate;
        break;
    case TexMapMode::Length:
        // The fraction along the stroke, times the period, across; the vertex's y downward.
        c = QPointF(mData->mPeriodX * point.mFraction, coordinate.y());
        break;
    case TexMapMode::Time:
        // Seconds since the press, times the period, across.
        c = QPointF(mData->mPeriodX * point.mPressSeconds, coordinate.y());
        break;
    case TexMapMode::Input:
        c = point.mPosition;
        break;
    case TexMapMode::Stretch:
    // Stretch maps the position over the picture as it is.
    default:
        break;
    }
    return c;
}

void Brush::save(QDataStream &stream) const
{
    const BrushData &d = *mData;
    // Writes version 101. Colours go in as ARGB unsigned ints, and a texture still opening is
    // saved by its awaited id; the order must match load().
    stream << quint32(101) << QVariant(uint(d.mColour1.rgba())) << QVariant(uint(d.mColour2.rgba()))
           << textureName(d.mTexture0, d.mAwaitedTexture0) << textureName(d.mTexture1, d.mAwaitedTexture1)
           << quint32(d.mTexMapMode0) << quint32(d.mTexMapMode1) << d.mTexMat0 << d.mTexMat1
           << quint32(d.mBlendEnabled ? 1 : 0) << quint32(d.mBlendEquationRGB) << quint32(d.mBlendEquationAlpha)
           << quint32(d.mBlendSrcRGB) << quint32(d.mBlendSrcAlpha) << quint32(d.mBlendDstRGB)
           << quint32(d.mBlendDstAlpha) << quint32(d.mLogicOp) << d.mSpeedX << d.mPeriodX << d.mTimeStart
           << d.mTimeUpdate << d.mOriginTool << d.mOriginTexture << d.mOriginInput << quint32(d.mWrapX)
           << quint32(d.mWrapY);
}

bool Brush::load(QDataStream &stream)
{
    // Records before version 100 start directly with colour 1, whose QVariant
    // type id is below 100: rewind and read them as version 100.
    QIODevice *device = stream.device();
    // The start is kept so a record without a version can be read again from its first byte.
    const qint64 start = device ? device->pos() : 0;
    quint32 version = 0;
    stream >> version;
    if (stream.status() == QDataStream::Ok && version < 100) {
        // Without a device or without seeking, the record cannot be reread and is reported as
        // corrupt.
        if (!device || !device->seek(start)) {
            qWarning() << "Brush record without a version on a stream that cannot rewind";
            stream.setStatus(QDataStream::ReadCorruptData);
            return false;
        }
        version = 100;
    }

    QVariant colour1, colour2;
    QString name0, name1;
    quint32 mapMode0 = 0, mapMode1 = 0;
    QMatrix4x4 texMat0, texMat1;
    quint32 blendEnabled = 0, equationRGB = 0, equationAlpha = 0, srcRGB = 0, srcAlpha = 0, dstRGB = 0, dstAlpha = 0,
            logicOp = 0;
    double speed = 0.0, period = 0.0;
    qint64 timeStart = 0, timeUpdate = 0;
    QPointF originTool, originTexture, originInput;
    // Version 100 records carry no wrap modes, so the brush's current ones are kept.
    quint32 wrapX = mData->mWrapX, wrapY = mData->mWrapY;

    // A colour is stored as an unsigned int (ARGB) or, in older records, a QColor.
    VariantReader::read(stream, {QMetaType::UInt, QMetaType::QColor}, "brush colour 1", colour1);
    VariantReader::read(stream, {QMetaType::UInt, QMetaType::QColor}, "brush colour 2", colour2);
    // The same order as save().
    stream >> name0 >> name1 >> mapMode0 >> mapMode1 >> texMat0 >> texMat1 >> blendEnabled >> equationRGB
        >> equationAlpha >> srcRGB >> srcAlpha >> dstRGB >> dstAlpha >> logicOp >> speed >> period >> timeStart
        >> timeUpdate >> originTool >> originTexture >> originInput;
    // Wrap modes are present only from version 101.
    if (version >= 101)
        stream >> wrapX >> wrapY;
    // A damaged or short record leaves the brush as it was.
    if (stream.status() != QDataStream::Ok) {
        qWarning()
            << QStringLiteral("Brush record (version %1) is damaged or short; brush left unchanged").arg(version);
        return false;
    }

    BrushData &d = *mData;
    d.mColour1 = colourFromVariant(colour1);
    d.mColour2 = colourFromVariant(colour2);
    d.mTexMapMode0 = TexMapMode(mapMode0);
    d.mTexMapMode1 = TexMapMode(mapMode1);
    d.mTexMat0 = texMat0;
    d.mTexMat1 = texMat1;
    d.mBlendEnabled = blendEnabled != 0;
    d.mBlendEquationRGB = equationRGB;
    d.mBlendEquationAlpha = equationAlpha;
    d.mBlendSrcRGB = srcRGB;
    d.mBlendSrcAlpha = srcAlpha;
    d.mBlendDstRGB = dstRGB;
    d.mBlendDstAlpha = dstAlpha;
    d.mLogicOp = logicOp;
    d.mSpeedX = speed;
    d.mPeriodX = period;
    d.mTimeStart = timeStart;
    // The stored time is restored, and no new version is taken, because updateDataTime is not
    // called.
    d.mTimeUpdate = timeUpdate;
    d.mOriginTool = originTool;
    d.mOriginTexture = originTexture;
    d.mOriginInput = originInput;
    d.mWrapX = wrapX;
    d.mWrapY = wrapY;
    // An empty name leaves the slot and its awaited id as they were.
    resolveTexture(d.mTexture0, d.mAwaitedTexture0, name0);
    resolveTexture(d.mTexture1, d.mAwaitedTexture1, name1);
    return true;
}

void Brush::saveSettings(QSettings &settings) const
{
    const BrushData &d = *mData;
    // Each slot is named by its texture, or by the id it awaits, or left empty.
    settings.setValue(QStringLiteral("texture0"), textureName(d.mTexture0, d.mAwaitedTexture0));
    settings.setValue(QStringLiteral("texture1"), textureName(d.mTexture1, d.mAwaitedTexture1));
    settings.setValue(QStringLiteral("texmap0"), int(d.mTexMapMode0));
    settings.setValue(QStringLiteral("texmap1"), int(d.mTexMapMode1));
    settings.setValue(QStringLiteral("texmat0"), QVariant(d.mTexMat0));
    settings.setValue(QStringLiteral("texmat1"), QVariant(d.mTexMat1));
    settings.setValue(QStringLiteral("colour1"), QVariant(d.mColour1));
    settings.setValue(QStringLiteral("colour2"), QVariant(d.mColour2));
    settings.setValue(QStringLiteral("blend-enabled"), d.mBlendEnabled);
    settings.setValue(QStringLiteral("blend-equation-rgb"), int(d.mBlendEquationRGB));
    settings.setValue(QStringLiteral("blend-equation-alpha"), int(d.mBlendEquationAlpha));
    settings.setValue(QStringLiteral("blend-func-src-rgb"), int(d.mBlendSrcRGB));
    settings.setValue(QStringLiteral("blend-func-src-alpha"), int(d.mBlendSrcAlpha));
    settings.setValue(QStringLiteral("blend-func-dst-rgb"), int(d.mBlendDstRGB));
    settings.setValue(QStringLiteral("blend-func-dst-alpha"), int(d.mBlendDstAlpha));
    settings.setValue(QStringLiteral("blend-logic-op"), int(d.mLogicOp));
    settings.setValue(QStringLiteral("speedX"), d.mSpeedX);
    settings.setValue(QStringLiteral("periodX"), d.mPeriodX);
    settings.setValue(QStringLiteral("time-start"), d.mTimeStart);
    settings.setValue(QStringLiteral("time-update"), d.mTimeUpdate);
    settings.setValue(QStringLiteral("origin-tool"), d.mOriginTool);
    settings.setValue(QStringLiteral("origin-texture"), d.mOriginTexture);
    settings.setValue(QStringLiteral("origin-input"), d.mOriginInput);
    settings.setValue(QStringLiteral("wrapX"), int(d.mWrapX));
    settings.setValue(QStringLiteral("wrapY"), int(d.mWrapY));
}

bool Brush::loadSettings(QSettings &settings)
{
    // A missing key reads as the value of a new brush, so a group without the
    // brush keys still gives valid wrap modes, a period of 1 and blending on.
    const BrushData defaults;
    QVariant colour1 = defaults.mColour1, colour2 = defaults.mColour2;
    QVariant texMat0 = defaults.mTexMat0, texMat1 = defaults.mTexMat1;
    QVariant originTool = defaults.mOriginTool, originTexture = defaults.mOriginTexture,
             originInput = defaults.mOriginInput;
    const QVector<int> colourTypes{QMetaType::QColor, QMetaType::UInt, QMetaType::QString};
    // If any of these reads fails, the method returns before the record or its textures are
    // touched.
    if (!VariantReader::read(settings, QStringLiteral("colour1"), colourTypes, colour1)
        || !VariantReader::read(settings, QStringLiteral("colour2"), colourTypes, colour2)
        || !VariantReader::read(settings, QStringLiteral("texmat0"), {QMetaType::QMatrix4x4}, texMat0)
        || !VariantReader::read(settings, QStringLiteral("texmat1"), {QMetaType::QMatrix4x4}, texMat1)
        || !VariantReader::read(settings, QStringLiteral("origin-tool"), {QMetaType::QPointF}, originTool)
        || !VariantReader::read(settings, QStringLiteral("origin-texture"), {QMetaType::QPointF}, originTexture)
        || !VariantReader::read(settings, QStringLiteral("origin-input"), {QMetaType::QPointF}, originInput))
        return false;

    BrushData &d = *mData;
    // Unlike load(), the textures are resolved before the other fields are assigned.
    resolveTexture(d.mTexture0, d.mAwaitedTexture0, settings.value(QStringLiteral("texture0")).toString());
    resolveTexture(d.mTexture1, d.mAwaitedTexture1, settings.value(QStringLiteral("texture1")).toString());
    d.mTexMapMode0 = readMapMode(settings, QStringLiteral("texmap0"), defaults.mTexMapMode0);
    d.mTexMapMode1 = readMapMode(settings, QStringLiteral("texmap1"), defaults.mTexMapMode1);
    d.mTexMat0 = texMat0.value<QMatrix4x4>();
    d.mTexMat1 = texMat1.value<QMatrix4x4>();
    d.mColour1 = colourFromVariant(colour1);
    d.mColour2 = colourFromVariant(colour2);
    d.mBlendEnabled = settings.value(QStringLiteral("blend-enabled"), defaults.mBlendEnabled).toBool();
    d.mBlendEquationRGB = readEnum(settings, QStringLiteral("blend-equation-rgb"), defaults.mBlendEquationRGB);
    d.mBlendEquationAlpha = readEnum(settings, QStringLiteral("blend-equation-alpha"), defaults.mBlendEquationAlpha);
    d.mBlendSrcRGB = readEnum(settings, QStringLiteral("blend-func-src-rgb"), defaults.mBlendSrcRGB);
    d.mBlendSrcAlpha = readEnum(settings, QStringLiteral("blend-func-src-alpha"), defaults.mBlendSrcAlpha);
    d.mBlendDstRGB = readEnum(settings, QStringLiteral("blend-func-dst-rgb"), defaults.mBlendDstRGB);
    d.mBlendDstAlpha = readEnum(settings, QStringLiteral("blend-func-dst-alpha"), defaults.mBlendDstAlpha);
    d.mLogicOp = readEnum(settings, QStringLiteral("blend-logic-op"), defaults.mLogicOp);
    d.mSpeedX = settings.value(QStringLiteral("speedX"), defaults.mSpeedX).toDouble();
    d.mPeriodX = settings.value(QStringLiteral("periodX"), defaults.mPeriodX).toDouble();
    d.mTimeStart = settings.value(QStringLiteral("time-start"), defaults.mTimeStart).toLongLong();
    d.mTimeUpdate = settings.value(QStringLiteral("time-update"), defaults.mTimeUpdate).toLongLong();
    d.mOriginTool = originTool.toPointF();
    d.mOriginTexture = originTexture.toPointF();
    d.mOriginInput = originInput.toPointF();
    d.mWrapX = readEnum(settings, QStringLiteral("wrapX"), defaults.mWrapX);
    d.mWrapY = readEnum(settings, QStringLiteral("wrapY"), defaults.mWrapY);
    return true;
}

QString Brush::textureName(const QSharedPointer<Texture> &slot, const QUuid &awaited)
{
    // A held texture is named by its object name; an awaited one by its id; otherwise the name is
    // empty.
    if (slot)
        return slot->objectName();
    return awaited.isNull() ? QString() : awaited.toString();
}

void Brush::resolveTexture(QSharedPointer<Texture> &slot, QUuid &awaited, const QString &name)
{
    if (name.isEmpty())
        return;
    // A name that is not an id gives a null QUuid and is refused.
    const QUuid uuid(name);
    if (uuid.isNull()) {
        qWarning() << QStringLiteral("Brush texture %1 is not a library id; texture not restored").arg(name);
        return;
    }
    InterfaceTexture *source = App::instance()->findTexture(uuid);
    if (!source && !TextureStandIn::isHeld(uuid)) {
        // The libraries keep a stand-in of every entry the picture names and
        // tell of its media themselves; a texture that no entry names is a
        // live picture another program shares, which pictures do not keep.
        qDebug().noquote() << QStringLiteral("Brush texture %1 has no source and no library entry").arg(name);
        qWarning().noquote() << tr("A shape's texture was a live picture from another program, which pictures do not "
                                   "keep; the shape draws without it");
    }
    // The previous pointer is dropped without a use; the new one gains one.
    // A texture that the thread pool is opening (a source whose texture
    // nobody holds starts that when asked) comes when it is there, so
    // reading a picture never waits for its media files.
    awaited = QUuid();
    const bool opening = source && !source->hasTexture() && TextureArrivals::instance()->isExpected(uuid);
    slot = source && !opening ? source->texture() : QSharedPointer<Texture>();
    // While the texture is opening the slot stays empty and gains no use; takeArrival fills it
    // later with 1 + mHolders uses.
    if (!slot && source && TextureArrivals::instance()->isExpected(uuid)) {
        awaited = uuid;
        awaitArrivals();
        return;
    }
    // Media that could not be had leave a stand-in: the shape keeps naming
    // the entry, and the next save writes the name back.
    if (!slot)
        slot = TextureStandIn::of(uuid);
    // One use for the resolved slot, matching the single use that takeArrival counts for the slot
    // itself.
    slot->addUse(1);
}
