/*
 * Gives every new or copied brush record its own change stamp: the time of construction and a
 * fresh version from one process-wide counter. A copy takes every value and both texture pointers
 * from its source, but never the source's stamp, so a detached brush reads as changed.
 */
#include "brushdata.h"

#include "textures/texture.h"

#include <QDateTime>

BrushData::BrushData()
    : mTimeUpdate(QDateTime::currentMSecsSinceEpoch())
    , mVersion(nextVersion())
{
}

// Passing other to QSharedData starts the copy's reference count at zero instead of copying it, so
// the new record has no sharers yet.
BrushData::BrushData(const BrushData &other)
    : QSharedData(other)
    , mColour1(other.mColour1)
    , mColour2(other.mColour2)
    , mTexture0(other.mTexture0)
    , mTexture1(other.mTexture1)
    , mTexMapMode0(other.mTexMapMode0)
    , mTexMapMode1(other.mTexMapMode1)
    , mTexMat0(other.mTexMat0)
    , mTexMat1(other.mTexMat1)
    , mBlendEnabled(other.mBlendEnabled)
    , mBlendEquationRGB(other.mBlendEquationRGB)
    , mBlendEquationAlpha(other.mBlendEquationAlpha)
    , mBlendSrcRGB(other.mBlendSrcRGB)
    , mBlendSrcAlpha(other.mBlendSrcAlpha)
    , mBlendDstRGB(other.mBlendDstRGB)
    , mBlendDstAlpha(other.mBlendDstAlpha)
    , mLogicOp(other.mLogicOp)
    , mSpeedX(other.mSpeedX)
    , mPeriodX(other.mPeriodX)
    , mTimeStart(other.mTimeStart)
    , mTimeUpdate(QDateTime::currentMSecsSinceEpoch())
    , mVersion(nextVersion())
    , mOriginTool(other.mOriginTool)
    , mOriginTexture(other.mOriginTexture)
    , mOriginInput(other.mOriginInput)
    , mWrapX(other.mWrapX)
    , mWrapY(other.mWrapY)
    , mAwaitedTexture0(other.mAwaitedTexture0)
    , mAwaitedTexture1(other.mAwaitedTexture1)
{
}

BrushData::~BrushData() = default;

quint64 BrushData::nextVersion()
{
    // Shared by all records; the pre-increment makes the first version 1, so no record ever
    // carries version 0.
    static quint64 counter = 0;
    return ++counter;
}
