/*
 * Implements the polygon tool's editing, storage and geometry. inputEvent turns presses and drags
 * into undoable add, move and remove commands on the application undo stack. The point setters
 * edit mPoints and then rebuild the fill. rebuildGeometry hands the corners to fillOutline through
 * the tessellator once there are three, and empties the vertex array below that. load replaces
 * corners and mapping only after every read has succeeded.
 */
#include "toolpolygon.h"

#include "app/app.h"
#include "app/files/boundedreader.h"
#include "picture/tools/geometry/outlineprobe.h"
#include "picture/tools/inputpoint.h"
#include "picture/tools/pointarraysettings.h"
#include "picture/tools/pointcommands/commandtoolpointadd.h"
#include "picture/tools/pointcommands/commandtoolpointmove.h"
#include "picture/tools/pointcommands/commandtoolpointremove.h"
#include "picture/tools/pointhandles.h"
#include "picture/tools/toolfactory.h"

#include <QDataStream>
#include <QPainter>

QUENWICK_REGISTER_TOOL(ToolPolygon)

ToolPolygon::ToolPolygon()
{
    setPrimitive(GL_TRIANGLES);
}

ToolPolygon::ToolPolygon(const Brush &brush)
    : ToolMapped(brush)
{
    setPrimitive(GL_TRIANGLES);
}

ToolPolygon::ToolPolygon(const ToolPolygon &other)
    : ToolMapped(other)
    , mPoints(other.mPoints)
    , mTessellator(other.mTessellator)
{
}

QString ToolPolygon::name() const
{
    return tr("Polygon");
}

InterfaceTool *ToolPolygon::clone() const
{
    return new ToolPolygon(*this);
}

void ToolPolygon::paint(ToolView *view, QPainter *painter)
{
    // Two corners are drawn as a line. One corner or none draws only the base decoration.
    if (mPoints.size() == 2)
        painter->drawLine(mPoints.at(0), mPoints.at(1));
    else if (mPoints.size() > 2)
        painter->drawPolygon(mPoints, Qt::OddEvenFill);
    Tool::paint(view, painter);
}

QList<HandlePoint> ToolPolygon::handles()
{
    return PointHandles::list(mPoints, mInsertPoint, mHoverIndex);
}

bool ToolPolygon::inputEvent(const InputPoint &current, const InputPoint &previous)
{
    const QPointF p = transformInverse().map(current.mPosition);
    const QSize size = outputSize(&current);
    const QSharedPointer<Tool> shape = editedShape(current);
    QUndoStack &undoStack = *App::instance()->undoStack();

    // With fewer than three corners edge stays -1, so a press appends instead of inserting.
    int edge = -1;
    if (mPoints.size() >= 3) {
        edge = probeEdge(p);
        markToolDecoration(&current);
    }

    // Button 2 removes the corner under the pointer.
    if (current.button2() && !previous.button2()) {
        const int hit = hitIndex(p);
        if (hit >= 0 && shape) {
            // The removed corner gets no replacement here; the insertion point is cleared so no
            // stale edge handle shows.
            undoStack.push(new CommandToolPointRemove(shape, hit));
            // The probe measured the corners before the removal.
            edge = -1;
            mInsertPoint = QPointF();
        }
        mSelectedIndex = -1;
    }

    const bool down = current.button1();
    if (down && !previous.button1()) {
        // Button 1 grabs a corner, inserts into the nearest edge, or appends.
        mSelectedIndex = hitIndex(p);
        if (mSelectedIndex >= 0) {
            markToolDecoration(&current);
        } else {
            if (edge >= 0) {
                // The pressed position goes in, not the foot on the edge.
                if (shape) {
                    undoStack.push(new CommandToolPointAdd(shape, p, edge + 1));
                    // The inserted corner becomes selected, so holding the button drags it through
                    // move commands.
                    mSelectedIndex = edge + 1;
                }
            } else if (!mPoints.isEmpty()) {
                if (shape)
                    undoStack.push(new CommandToolPointAdd(shape, p, mPoints.size()));
            } else {
                // The first corner goes straight into mPoints with no command and no mapping
                // entry, so placing it is not undoable.
                mPoints.append(p);
            }
            rebuildGeometry(size);
            markToolDecoration(&current);
        }
    } else if (down) {
        // After an append the selection stays -1, so the new last corner follows the pointer
        // directly, without commands.
        if (mSelectedIndex < 0) {
            // A corner just placed follows the pointer while the button is held;
            // there is none when button 2 has just removed the only one.
            if (!mPoints.isEmpty())
                mPoints.last() = p;
        } else {
            // The step is taken from the raw pointer positions, not the inverse-transformed ones.
            const QPointF d = PointHandles::dragStep(current.mPosition - previous.mPosition);
            if (shape)
                undoStack.push(new CommandToolPointMove(shape, d, mSelectedIndex));
        }
        rebuildGeometry(size);
        markToolDecoration(&current);
    }

    if (!mPoints.isEmpty())
        trackHover(mHoverIndex, hitIndex(p), current);
    return true;
}

void ToolPolygon::addPoint(const QPointF &point)
{
    mPoints.append(point);
    mMapping.append(point);
}

void ToolPolygon::removePoint(const QPointF &point)
{
    // Each pass searches again from the start, because removal shifts later indexes; the mapping
    // entry at the same index goes with it.
    for (int i = mPoints.indexOf(point); i >= 0; i = mPoints.indexOf(point)) {
        mPoints.remove(i);
        mMapping.removeAt(i);
    }
}

QPointF ToolPolygon::point(int index) const
{
    return mPoints.value(index);
}

void ToolPolygon::insertPoint(int index, const QPointF &point)
{
    if (index < 0 || index > mPoints.size())
        return;
    mPoints.insert(index, point);
    rebuild();
    // The selection is cleared because the indexes after the change point have shifted.
    mSelectedIndex = -1;
}

void ToolPolygon::removePointAt(int index)
{
    if (index < 0 || index >= mPoints.size())
        return;
    mPoints.remove(index);
    rebuild();
    mSelectedIndex = -1;
}

void ToolPolygon::setPoint(int index, const QPointF &point)
{
    if (index < 0 || index >= mPoints.size())
        return;
    mPoints[index] = point;
    rebuild();
}

void ToolPolygon::movePoints(const QList<int> &indexes, const QPointF &delta)
{
    for (int i : indexes) {
        if (i >= 0 && i < mPoints.size())
            mPoints[i] += delta;
    }
    // One rebuild covers all shifted corners; out-of-range indexes are skipped.
    rebuild();
    markToolDecoration();
}

void ToolPolygon::loadSettings(QSettings &settings)
{
    loadMappedSettings(settings, QStringLiteral("points"), &mPoints);
}

unsigned ToolPolygon::load(QDataStream &stream)
{
    Record record;
    const unsigned version = readRecord(stream, record);
    // Versions below 100 return before anything past the record is read, leaving corners and
    // mapping as they were.
    if (version < 100)
        return version;
    QPolygonF points;
    // Records before 103 hold no mapping: the shape keeps its own.
    MappingPoints mapping = mMapping;
    if (!BoundedReader::readFinite(stream, points, "polygon corners") || (version >= 103 && !mapping.load(stream)))
        return rejectRecord();
    commitRecord(record);
    mPoints = points;
    mMapping = mapping;
    return version;
}

void ToolPolygon::saveSettings(QSettings &settings)
{
    Tool::saveSettings(settings);
    PointArraySettings::write(settings, QStringLiteral("points"), mPoints);
    mMapping.saveSettings(settings);
}

void ToolPolygon::save(QDataStream &stream)
{
    Tool::save(stream);
    stream << mPoints;
    mMapping.save(stream);
}

void ToolPolygon::redraw(const QSize &outputSize)
{
    fillOutline(mTessellator, mPoints, outputSize);
}

void ToolPolygon::rebuild()
{
    rebuildGeometry(outputSize());
}

void ToolPolygon::rebuildGeometry(const QSize &outputSize)
{
    if (mPoints.size() > 2) {
        fillOutline(mTessellator, mPoints, outputSize);
        return;
    }
    // Fewer than three corners leave no triangles: vertices, vertex count, triangle count and
    // bounds are all cleared.
    vertexArray().clear();
    setVertexCount(0);
    mTriangleCount = 0;
    mBounds = QRectF();
}

int ToolPolygon::hitIndex(const QPointF &point) const
{
    return PointHandles::hitIndex(mPoints, point);
}

int ToolPolygon::probeEdge(const QPointF &point)
{
    return OutlineProbe::nearestEdge(mPoints, point, &mInsertPoint);
}
