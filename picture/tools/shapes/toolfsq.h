#ifndef TOOLFSQ_H
#define TOOLFSQ_H

#include "picture/tools/shapes/toolmapped.h"

// A quad that always covers the whole picture. It has no handles; only its
// texture mapping can be bent, by four mapping points as on the quad.
class ToolFSQ : public ToolMapped
{
    Q_OBJECT

public:
    ToolFSQ();
    explicit ToolFSQ(const Brush &brush);
    ToolFSQ(const ToolFSQ &other);

    QString name() const override;
    InterfaceTool *clone() const override;

    void paint(ToolView *view, QPainter *painter) override;
    // Computes the texture coordinates at the first release of button 1.
    bool inputEvent(const InputPoint &current, const InputPoint &previous) override;
    void redraw(const QSize &outputSize) override;
    void loadSettings(QSettings &settings) override;
    unsigned load(QDataStream &stream) override;
    void saveSettings(QSettings &settings) override;
    void save(QDataStream &stream) override;

    // Back to a new, untextured picture-sized quad with a new QUuid.
    virtual void reset();

private:
    // Takes the corners from a record's vertices; a record with fewer than
    // four gets texture coordinates anew.
    void takeCorners();

    // c0 (0,0), c1 (1,0), c2 (0,1), c3 (1,1).
    QPointF mPoints[4];
    bool mTexCoordsDone = false;
};

#endif // TOOLFSQ_H
