#ifndef TOOLTRISTRIP_H
#define TOOLTRISTRIP_H

#include "picture/tools/shapes/toolstroke.h"

// The Roller: a free-hand stroke drawn as one textured triangle strip, each
// stroke point giving a cross-section of two vertices at the stroke width.
// The brush image repeats once per cross-section along the strip. Its record
// is the plain shape record: a loaded strip keeps its vertices.
class ToolTriStrip : public ToolStroke
{
    Q_OBJECT

public:
    ToolTriStrip();
    ToolTriStrip(const Brush &brush, const QSharedDataPointer<StrokeSettings> &settings);
    ToolTriStrip(const ToolTriStrip &other) = default;

    QString name() const override;
    InterfaceTool *clone() const override;

    // The cross-section of one stroke point, across the stroke at its width.
    void addStrokePoint(const QSize &outputSize, const InputPoint &point) override;
};

#endif // TOOLTRISTRIP_H
