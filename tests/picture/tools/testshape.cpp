/*
 * Implements TestShape, a Tool registered with the tool factory. Its own state is a label that
 * travels both in the document record and in QSettings, each time after the base class's data.
 * setGeometry fills the base class's vertex and index arrays directly and then refreshes the
 * bounds.
 */
#include "testshape.h"

#include "picture/tools/toolfactory.h"

#include <QSettings>

QUENWICK_REGISTER_TOOL(TestShape)

TestShape::TestShape(const Brush &brush)
    : Tool(brush)
{
}

TestShape::TestShape(const TestShape &other)
    : Tool(other)
    , mLabel(other.mLabel)
    , mHandles(other.mHandles)
    , mMapping(other.mMapping)
{
}

// Records older than version 103 carry no label, so mLabel keeps its value for them; the base call
// must come first because it returns the version and consumes the earlier bytes.
unsigned TestShape::load(QDataStream &stream)
{
    const unsigned version = Tool::load(stream);
    if (version >= 103)
        stream >> mLabel;
    return version;
}

void TestShape::save(QDataStream &stream)
{
    Tool::save(stream);
    stream << mLabel;
}

void TestShape::loadSettings(QSettings &settings)
{
    Tool::loadSettings(settings);
    mLabel = settings.value(QStringLiteral("label")).toString();
}

void TestShape::saveSettings(QSettings &settings)
{
    Tool::saveSettings(settings);
    settings.setValue(QStringLiteral("label"), mLabel);
}

void TestShape::setGeometry(int primitive, const QPolygonF &positions, const QVector<int> &indices, int vertexCount)
{
    setPrimitive(primitive);
    vertexArray().clear();
    for (const QPointF &p : positions)
        appendVertex(p, p, p);
    indexArray() = indices;
    setVertexCount(vertexCount < 0 ? positions.size() : vertexCount);
    // Half the position count, rounded down: six positions give 3.
    mTriangleCount = positions.size() / 2;
    // Called last so the bounds come from the new vertices.
    updateBounds();
}
