#ifndef TESTSHAPE_H
#define TESTSHAPE_H

#include "picture/tools/tool.h"

// A small shape class for the tests: geometry set directly, two handles, four
// mapping points, and a label as its own record extra (from version 103).
class TestShape : public Tool
{
    Q_OBJECT

public:
    TestShape() = default;
    explicit TestShape(const Brush &brush);
    TestShape(const TestShape &other);

    QString name() const override { return QStringLiteral("Test"); }
    InterfaceTool *clone() const override { return new TestShape(*this); }
    QList<HandlePoint> handles() override { return mHandles; }
    QList<QPointF> mapping() override { return mMapping; }

    unsigned load(QDataStream &stream) override;
    void save(QDataStream &stream) override;
    void loadSettings(QSettings &settings) override;
    void saveSettings(QSettings &settings) override;

    // Every vertex gets its position as both texture coordinates. A negative
    // vertex count means one for each position.
    void setGeometry(int primitive, const QPolygonF &positions, const QVector<int> &indices = {}, int vertexCount = -1);

    QString mLabel;
    QList<HandlePoint> mHandles;
    QList<QPointF> mMapping;
};

#endif // TESTSHAPE_H
