#ifndef BRUSHDATA_H
#define BRUSHDATA_H

#include <QColor>
#include <QMatrix4x4>
#include <QPointF>
#include <QSharedData>
#include <QSharedPointer>
#include <QUuid>
#include <qopengl.h>

#include "picture/tools/brush/texmapmode.h"

class Texture;

// The payload of a Brush, shared explicitly between brushes.
class BrushData : public QSharedData
{
public:
    BrushData();
    // Copies every field and shares both textures; the copy is stamped now
    // and held by no layer.
    BrushData(const BrushData &other);
    virtual ~BrushData();

    QColor mColour1 = Qt::white;
    QColor mColour2 = Qt::white;
    QSharedPointer<Texture> mTexture0;
    QSharedPointer<Texture> mTexture1;
    TexMapMode mTexMapMode0 = TexMapMode::Stretch;
    TexMapMode mTexMapMode1 = TexMapMode::Stretch;
    QMatrix4x4 mTexMat0;
    QMatrix4x4 mTexMat1;
    bool mBlendEnabled = true;
    GLenum mBlendEquationRGB = GL_FUNC_ADD;
    GLenum mBlendEquationAlpha = GL_FUNC_ADD;
    GLenum mBlendSrcRGB = GL_SRC_ALPHA;
    GLenum mBlendSrcAlpha = GL_SRC_ALPHA;
    GLenum mBlendDstRGB = GL_ONE_MINUS_SRC_ALPHA;
    GLenum mBlendDstAlpha = GL_ONE_MINUS_SRC_ALPHA;
    GLenum mLogicOp = GL_COPY;
    double mSpeedX = 0.0;
    double mPeriodX = 1.0;
    qint64 mTimeStart = 0;
    qint64 mTimeUpdate;
    // Raised with every change of the brush; unique among all brushes.
    quint64 mVersion;
    QPointF mOriginTool = QPointF(0.5, 0.5);
    QPointF mOriginTexture = QPointF(0.5, 0.5);
    QPointF mOriginInput = QPointF(0.5, 0.5);
    GLenum mWrapX = GL_REPEAT;
    GLenum mWrapY = GL_REPEAT;
    // Textures a record named that the thread pool is still opening: the
    // brush takes each as it arrives, and writes its name meanwhile.
    QUuid mAwaitedTexture0;
    QUuid mAwaitedTexture1;
    // How many layers hold a shape of this record; each counts a use of its textures.
    int mHolders = 0;

    BrushData &operator=(const BrushData &) = delete;

    static quint64 nextVersion();
};

#endif // BRUSHDATA_H
