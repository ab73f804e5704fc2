#ifndef BRUSH_H
#define BRUSH_H

#include <QExplicitlySharedDataPointer>
#include <QObject>
#include <QVariantList>

#include "picture/tools/brush/brushdata.h"

class InputPoint;
class InterfaceTexture;
class QDataStream;
class QSettings;
class QSize;

// How a shape is painted: colours, a brush image (texture unit 0), a texture
// (unit 1) with their mapping, blending, scrolling and wrap modes. Copies
// share one BrushData; setters write into the shared record and stamp it.
class Brush : public QObject
{
    Q_OBJECT

public:
    Brush();
    Brush(const Brush &other);
    ~Brush() override;

    const BrushData *data() const { return mData.constData(); }

    const QColor &colour1() const { return mData->mColour1; }
    const QColor &colour2() const { return mData->mColour2; }
    const QSharedPointer<Texture> &texture0() const { return mData->mTexture0; }
    const QSharedPointer<Texture> &texture1() const { return mData->mTexture1; }
    TexMapMode texMapMode0() const { return mData->mTexMapMode0; }
    TexMapMode texMapMode1() const { return mData->mTexMapMode1; }
    const QMatrix4x4 &texMat0() const { return mData->mTexMat0; }
    const QMatrix4x4 &texMat1() const { return mData->mTexMat1; }
    bool blendEnabled() const { return mData->mBlendEnabled; }
    GLenum blendEquationRGB() const { return mData->mBlendEquationRGB; }
    GLenum blendEquationAlpha() const { return mData->mBlendEquationAlpha; }
    GLenum blendSrcRGB() const { return mData->mBlendSrcRGB; }
    GLenum blendSrcAlpha() const { return mData->mBlendSrcAlpha; }
    GLenum blendDstRGB() const { return mData->mBlendDstRGB; }
    GLenum blendDstAlpha() const { return mData->mBlendDstAlpha; }
    GLenum logicOp() const { return mData->mLogicOp; }
    double speedX() const { return mData->mSpeedX; }
    double periodX() const { return mData->mPeriodX; }
    qint64 timeStart() const { return mData->mTimeStart; }
    qint64 timeUpdate() const { return mData->mTimeUpdate; }
    const QPointF &originTool() const { return mData->mOriginTool; }
    const QPointF &originTexture() const { return mData->mOriginTexture; }
    const QPointF &originInput() const { return mData->mOriginInput; }
    GLenum wrapX() const { return mData->mWrapX; }
    GLenum wrapY() const { return mData->mWrapY; }

    // One use more on each present texture, when a shape joins a layer, and
    // one less when it leaves.
    void retainTextures();
    void releaseTextures();
    // True while a texture the record named is still being opened.
    bool isAwaitingTexture() const;

    bool isAnimated() const;
    // Time in ms of the latest change of the brush or its textures; now while
    // the texture scrolls.
    qint64 lastUpdate() const;
    // Changes with every change of the brush's own values, however close in time.
    quint64 version() const { return mData->mVersion; }

    // Sets colour, blending and both texture units for the current context;
    // release undoes the texture and blend state.
    void bind() const;
    void release() const;
    // The unit-1 texture coordinate of a vertex over the picture (0 to 1),
    // before texture matrix 1; bind scales it into the part of the texture's
    // storage that the picture fills.
    QPointF mapTexCoord(const InputPoint &point, const QPointF &position, const QPointF &coordinate,
                        const QSize &outputSize) const;

    void save(QDataStream &stream) const;
    // Both readers return false for a damaged record (logged), which leaves
    // the brush as it was.
    bool load(QDataStream &stream);
    void saveSettings(QSettings &settings) const;
    bool loadSettings(QSettings &settings);

public slots:
    void updateDataTime(qint64 time);
    void updateDataTime();
    void setColor1(QColor colour);
    void setColor2(QColor colour);
    void setTexture0(QSharedPointer<Texture> texture);
    void setTexture1(QSharedPointer<Texture> texture);
    // The texture of the source the user picked, null for none. One the
    // thread pool is still opening is awaited: the shapes drawn meanwhile
    // name the entry and take its texture as it arrives.
    void pickTexture1(InterfaceTexture *source);
    void setTexMapMode0(TexMapMode mode);
    void setTexMapMode1(TexMapMode mode);
    void setTexMat0(QMatrix4x4 matrix);
    void setTexMat1(QMatrix4x4 matrix);
    void setBlendingEnabled(bool on);
    void setBlendingEquation(GLenum equation);
    void setBlendingEquationRGB(GLenum equation);
    void setBlendingEquationAlpha(GLenum equation);
    void setBlendingFuncSrc(GLenum factor);
    void setBlendingFuncSrcRGB(GLenum factor);
    void setBlendingFuncSrcAlpha(GLenum factor);
    void setBlendingFuncDst(GLenum factor);
    void setBlendingFuncDstRGB(GLenum factor);
    void setBlendingFuncDstAlpha(GLenum factor);
    void setBlendingLogicOp(GLenum op);
    void setSpeedX(double speed);
    void setPeriodX(double period);
    void setStartTime(qint64 time);
    void setOriginTool(QPointF origin);
    void setOriginTexture(QPointF origin);
    void setOriginInput(QPointF origin);
    void setWrapX(GLenum wrap);
    void setWrapY(GLenum wrap);
    // Gives this brush a record of its own when it shares one.
    void detach();
    // Shares other's record from now on.
    void setBrushData(Brush &other);
    // Control input: the path "color1/a" with a number sets colour 1's alpha.
    void updateControl(QString path, QVariantList args);

signals:
    // A texture the record named arrived from the thread pool and is bound from now on.
    void textureArrived();

private slots:
    // Takes an awaited texture; one that could not be opened leaves its name in the record.
    void takeArrival(const QUuid &uuid, const QSharedPointer<Texture> &arrived);

private:
    // Listens for the textures the record awaits, once per brush.
    void awaitArrivals();
    // Replaces a texture pointer, moving `uses` uses from the old texture to
    // the new one, and stamps the record.
    void replaceTexture(QSharedPointer<Texture> &slot, const QSharedPointer<Texture> &texture, int uses);
    // Finds a library texture by the QUuid text stored in a record; one that
    // the thread pool is opening is awaited, and a stand-in of that uuid is
    // taken when it can't be had.
    void resolveTexture(QSharedPointer<Texture> &slot, QUuid &awaited, const QString &name);
    // The name a record stores for a texture slot: the texture's, or the awaited one's.
    static QString textureName(const QSharedPointer<Texture> &slot, const QUuid &awaited);

    QExplicitlySharedDataPointer<BrushData> mData;
};

#endif // BRUSH_H
