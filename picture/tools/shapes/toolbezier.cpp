/*
 * Edits and stores a closed chain of cubic segments whose control points each hold a point, two
 * handles, a type flag and a handle length ratio. Each geometry edit ends in rebuild or
 * updateCurve. These flatten every segment into mCurve, one vertex per sample tagged with its two
 * control indexes and its parameter, and into mOutline, which holds the same points, and then fill
 * the outline. inputEvent maps the pointer into shape space, probes the nearest outline edge, and
 * grabs, adds, inserts or removes points by pushing undo commands on the shape from editedShape.
 * Both readers first read into locals and assign the members only after every part has been read
 * and checked.
 */
#include "toolbezier.h"

#include "app/app.h"
#include "app/files/boundedreader.h"
#include "app/files/settingsarray.h"
#include "app/files/variantreader.h"
#include "picture/tools/geometry/curveflattener.h"
#include "picture/tools/geometry/outlineprobe.h"
#include "picture/tools/inputpoint.h"
#include "picture/tools/pointarraysettings.h"
#include "picture/tools/pointcommands/commandtoolcurvepointadd.h"
#include "picture/tools/pointcommands/commandtoolcurvepointmove.h"
#include "picture/tools/pointcommands/commandtoolcurvepointremove.h"
#include "picture/tools/pointcommands/commandtoolcurvepointtype.h"
#include "picture/tools/pointhandles.h"
#include "picture/tools/toolfactory.h"

#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QGuiApplication>
#include <QLineF>
#include <QPainter>
#include <QSettings>
#include <QStyleHints>

#include <algorithm>
#include <climits>
#include <cmath>

QUENWICK_REGISTER_TOOL(ToolBezier)

namespace {

// Flattened in output pixels scaled by this, the flattener's half-unit
// tolerance amounts to two output pixels.
constexpr double FlatteningScale = 0.25;
// Until an output size is known the outline is flattened for a full-HD output.
const QSize NominalOutputSize(1920, 1080);

// Every point and curve parameter of a record is a finite number (logged otherwise).
bool finiteCurve(const QVector<CurvePoint> &controls, const QVector<CurveVertex> &curve, const QPolygonF &outline,
                 const char *what)
{
    // The outline's points come first, then p, c1 and c2 of each control and p of each vertex, so
    // that one finite check covers them all.
    QVector<QPointF> points = outline;
    QVector<double> parameters;
    for (const CurvePoint &c : controls)
        points << c.p << c.c1 << c.c2;
    for (const CurveVertex &v : curve) {
        points << v.p;
        parameters << v.t;
    }
    return BoundedReader::finite(points, what) && BoundedReader::finite(parameters, what);
}

// A ratio read from a record that could not come from an edit (zero,
// negative, infinite or undefined) reads as the default 1.
double validRatio(double r)
{
    return std::isfinite(r) && r > 0.0 ? r : 1.0;
}

// |c1 - p| / |c2 - p|, or fallback where a handle lies on its point and the
// ratio would be zero, infinite or undefined: smooth moves divide by it.
double handleRatio(const QPointF &p, const QPointF &c1, const QPointF &c2, double fallback)
{
    // Example: with p at the origin, c1 at (3, 0) and c2 at (0, 1.5) the ratio is 2. If c2 lies on
    // p, 3 / 0 is infinite; if both handles lie on p, 0 / 0 is undefined. Either way the fallback
    // is returned.
    const double r = QLineF(p, c1).length() / QLineF(p, c2).length();
    return std::isfinite(r) && r > 0.0 ? r : fallback;
}

// Moves a point with both its handles.
void shift(CurvePoint &c, const QPointF &delta)
{
    c.p += delta;
    c.c1 += delta;
    c.c2 += delta;
}

QPointF lerp(const QPointF &a, const QPointF &b, double t)
{
    return a + (b - a) * t;
}

// The curve vertex a record lacks after the vertices before it, as flattening
// would place it: at the outline's point of its index, on the segment and at
// the parameter of the vertex before it; the first starts the first segment.
CurveVertex missingVertex(const QVector<CurveVertex> &before, const QPolygonF &outline, int controlCount)
{
    CurveVertex v;
    // With no vertex before it, the vertex starts the segment from control 0 to control 1, or from
    // 0 to 0 when there is one control; its other fields keep their defaults.
    if (before.isEmpty())
        v.i2 = controlCount > 1 ? 1 : 0;
    else
        v = before.last();
    // Example: with two vertices before it, the vertex takes outline[2]. If the outline is that
    // short, it keeps the point of the vertex it was copied from.
    v.p = outline.value(before.size(), v.p);
    return v;
}

} // namespace

ToolBezier::ToolBezier()
{
    setPrimitive(GL_TRIANGLES);
}

ToolBezier::ToolBezier(const Brush &brush)
    : ToolMapped(brush)
{
    setPrimitive(GL_TRIANGLES);
}

// Grab, hover, last press and insertion state are not copied, so a copy starts with the members'
// defaults.
ToolBezier::ToolBezier(const ToolBezier &other)
    : ToolMapped(other)
    , mControls(other.mControls)
    , mCurve(other.mCurve)
    , mOutline(other.mOutline)
    , mTessellator(other.mTessellator)
    , mOutputSize(other.mOutputSize)
{
}

QString ToolBezier::name() const
{
    return tr("Bezier");
}

InterfaceTool *ToolBezier::clone() const
{
    return new ToolBezier(*this);
}

void ToolBezier::paint(ToolView *view, QPainter *painter)
{
    // Odd-even fill leaves alternate lobes of a self-crossing outline empty.
    painter->drawPolygon(mOutline, Qt::OddEvenFill);
    // Handle lines are drawn only while the shape is not finished.
    if (!mFinished) {
        for (const CurvePoint &c : qAsConst(mControls)) {
            painter->drawLine(c.c1, c.p);
            painter->drawLine(c.c2, c.p);
        }
    }
    Tool::paint(view, painter);
}

QList<HandlePoint> ToolBezier::handles()
{
    QList<HandlePoint> list;
    // The insertion marker shows only when no point is hovered and the probe found an edge.
    if (mHoverIndex == -1 && mInsertVertex >= 0)
        list.append(HandlePoint(mInsertPoint, false));
    for (const CurvePoint &c : qAsConst(mControls)) {
        list.append(HandlePoint(c.p, false));
        list.append(HandlePoint(c.c1, c.l));
        list.append(HandlePoint(c.c2, c.l));
    }
    return list;
}

bool ToolBezier::inputEvent(const InputPoint &current, const InputPoint &previous)
{
    // The pointer is mapped through the inverse transform, so it can be compared with control
    // points directly.
    const QPointF p = transformInverse().map(current.mPosition);
    // Records the output size carried by the input, so that later flattening uses it.
    flatteningSize(outputSize(&current));
    // shape may be null; every push below is guarded on it.
    const QSharedPointer<ToolBezier> shape = qSharedPointerObjectCast<ToolBezier>(editedShape(current));
    QUndoStack &undoStack = *App::instance()->undoStack();

    // The probe runs on every event before any edit, so a press inserts on the curve as it stood
    // when the press arrived.
    probeInsertion(p);
    markToolDecoration(&current);

    const bool press1 = current.button1() && !previous.button1();
    bool grabbed = false;
    if (press1) {
        grab(p, shape);
        // True only when grab hit a point or a handle.
        grabbed = mGrabbedIndex >= 0;
    }

    if (current.button2() && !previous.button2()) {
        const int hit = hitIndex(p);
        if (hit >= 0 && shape) {
            // The point under the pointer is removed on the press edge of button 2 only.
            undoStack.push(new CommandToolCurvePointRemove(shape, hit));
            // The probe measured the curve before the removal.
            mInsertVertex = -1;
            mInsertPoint = QPointF();
        }
    }

    // A press that grabbed nothing inserts on the probed edge if there is one; otherwise it adds a
    // point only while fewer than two exist.
    if (press1 && !grabbed) {
        if (mInsertVertex >= 0) {
            insertOnCurve(shape);
        } else if (mControls.size() < 2 && shape) {
            // The handles point down and up from the first point, the other
            // way round from the second, so that two points make a lens; the
            // offset is 0.2 in single precision, as in stored shapes.
            const double s = mControls.isEmpty() ? double(0.2f) : -double(0.2f);
            CurvePoint c;
            c.p = p;
            // Example: a first point at (0.5, 0.5) gets c1 at (0.5, 0.7) and c2 at (0.5, 0.3), to
            // within single-precision rounding of 0.2.
            c.c1 = p + QPointF(0, s);
            c.c2 = p - QPointF(0, s);
            // The insertion index is the current count, so the new point is appended.
            undoStack.push(new CommandToolCurvePointAdd(shape, c, mControls.size()));
        }
    } else if (current.button1() && previous.button1() && mGrabbedIndex >= 0) {
        // Positions are compared in single precision, so motion smaller than that counts as none
        // and pushes no command.
        const bool still = float(current.mPosition.x()) == float(previous.mPosition.x())
            && float(current.mPosition.y()) == float(previous.mPosition.y());
        if (!still && shape) {
            // Each drag event pushes its own move command for the grabbed index and part.
            const QPointF d = PointHandles::dragStep(current.mPosition - previous.mPosition);
            undoStack.push(new CommandToolCurvePointMove(shape, d, mGrabbedIndex, mGrabbedPart));
        }
    }

    // Hover is tracked only when there are control points to hit.
    if (!mControls.isEmpty())
        trackHover(mHoverIndex, hitIndex(p), current);
    return true;
}

QPolygonF ToolBezier::polygon() const
{
    return mOutline;
}

void ToolBezier::loadSettings(QSettings &settings)
{
    // Everything is read into locals, so a failed read leaves the members as they were.
    Record record;
    QVector<CurvePoint> controls;
    QVector<CurveVertex> curve;
    QVariant outline = QVariant::fromValue(QPolygonF());
    MappingPoints mapping;
    auto readPoint = [&settings](const char *key, QPointF &point) {
        return PointArraySettings::readPoint(settings, QLatin1String(key), point);
    };
    // Curve vertices name control points by index and the outline holds the
    // vertices' points at theirs: both arrays keep every element at its index.
    bool ok = readRecord(settings, record)
        && VariantReader::read(settings, QStringLiteral("points"), {QMetaType::QPolygonF}, outline);
    const QPolygonF outlinePoints = outline.value<QPolygonF>();
    if (ok) {
        // The callback stores its result in ok and returns it, so one failed point read fails the
        // whole record.
        SettingsArray::readPositional(settings, QStringLiteral("control"), [&](int, bool held) {
            // A missing control point reads as one without its keys.
            CurvePoint c;
            if (held) {
                ok = readPoint("c1", c.c1) && readPoint("c2", c.c2) && readPoint("p", c.p);
                c.l = settings.value(QStringLiteral("l")).toBool();
                // A missing r reads as 1.0.
                c.r = validRatio(settings.value(QStringLiteral("r"), 1.0).toDouble());
            }
            controls.append(c);
            return ok;
        });
    }
    if (ok) {
        SettingsArray::readPositional(settings, QStringLiteral("curve"), [&](int, bool held) {
            if (!held) {
                // A vertex absent from the array is rebuilt from the outline and the vertex before
                // it, so later indexes stay aligned.
                curve.append(missingVertex(curve, outlinePoints, controls.size()));
                return true;
            }
            CurveVertex v;
            v.i = settings.value(QStringLiteral("i")).toInt();
            ok = readPoint("p", v.p);
            v.t = settings.value(QStringLiteral("t")).toDouble();
            v.i1 = settings.value(QStringLiteral("i1")).toInt();
            v.i2 = settings.value(QStringLiteral("i2")).toInt();
            curve.append(v);
            return ok;
        });
    }
    // Short-circuit evaluation means the finite check and the mapping are read only after every
    // earlier read succeeded.
    ok = ok && finiteCurve(controls, curve, outlinePoints, "Bezier settings") && mapping.loadSettings(settings);
    if (!ok) {
        rejectRecord();
        return;
    }
    commitRecord(record);
    mControls = controls;
    // Vertices that name control points outside the list are dropped here before the vertices are
    // stored.
    mCurve = keepKnownSegments(curve, controls.size());
    mOutline = outlinePoints;
    mMapping = mapping;
    // Old grab, hover and insertion indexes may not fit the new lists, so they are cleared.
    clearEditing();
}

unsigned ToolBezier::load(QDataStream &stream)
{
    Record record;
    const unsigned version = readRecord(stream, record);
    // A version below 100 returns at once, and no member changes.
    if (version < 100)
        return version;

    const qint64 pointSize = BoundedReader::elementSize<QPointF>(stream);
    const qint64 doubleSize = BoundedReader::elementSize<double>(stream);
    QVector<CurvePoint> controls;
    QVector<CurveVertex> curve;
    QPolygonF outline;
    quint32 n = 0;
    // The 1 counts the byte of the bool l, and the other terms count three points and the ratio:
    // this is the size of one control point as passed to readCount.
    bool ok = BoundedReader::readCount(stream, 3 * pointSize + 1 + doubleSize, "Bezier control points", n);
    for (quint32 k = 0; ok && k < n; ++k) {
        CurvePoint c;
        // The field order must match save: c1, c2, l, p, r.
        stream >> c.c1 >> c.c2 >> c.l >> c.p >> c.r;
        c.r = validRatio(c.r);
        controls.append(c);
    }
    quint32 m = 0;
    // The 12 bytes are the three 32-bit indexes i, i1 and i2.
    ok = ok && BoundedReader::readCount(stream, 12 + pointSize + doubleSize, "Bezier curve vertices", m);
    for (quint32 k = 0; ok && k < m; ++k) {
        CurveVertex v;
        qint32 i = 0;
        quint32 i1 = 0;
        quint32 i2 = 0;
        stream >> i >> v.p >> v.t >> i1 >> i2;
        v.i = i;
        // Indexes beyond any list read as outside it.
        v.i1 = int(qMin<quint32>(i1, quint32(INT_MAX)));
        v.i2 = int(qMin<quint32>(i2, quint32(INT_MAX)));
        curve.append(v);
    }
    // The stream status is checked after the outline, so short reads anywhere in the loops fail
    // the record too.
    ok = ok && BoundedReader::read(stream, outline, "Bezier outline") && stream.status() == QDataStream::Ok;
    if (ok && !finiteCurve(controls, curve, outline, "Bezier record")) {
        // Marking the stream corrupt lets readers after this one see the failure.
        stream.setStatus(QDataStream::ReadCorruptData);
        ok = false;
    }
    if (!ok)
        return rejectRecord("Bezier");
    commitRecord(record);
    mControls = controls;
    mCurve = keepKnownSegments(curve, controls.size());
    mOutline = outline;
    clearEditing();
    return version;
}

void ToolBezier::saveSettings(QSettings &settings)
{
    // The base settings are written first.
    Tool::saveSettings(settings);
    settings.beginWriteArray(QStringLiteral("control"), mControls.size());
    for (int k = 0; k < mControls.size(); ++k) {
        const CurvePoint &c = mControls.at(k);
        settings.setArrayIndex(k);
        settings.setValue(QStringLiteral("c1"), c.c1);
        settings.setValue(QStringLiteral("c2"), c.c2);
        settings.setValue(QStringLiteral("l"), c.l);
        settings.setValue(QStringLiteral("p"), c.p);
        settings.setValue(QStringLiteral("r"), c.r);
    }
    settings.endArray();
    settings.beginWriteArray(QStringLiteral("curve"), mCurve.size());
    for (int k = 0; k < mCurve.size(); ++k) {
        const CurveVertex &v = mCurve.at(k);
        settings.setArrayIndex(k);
        settings.setValue(QStringLiteral("i"), v.i);
        settings.setValue(QStringLiteral("p"), v.p);
        settings.setValue(QStringLiteral("t"), v.t);
        settings.setValue(QStringLiteral("i1"), v.i1);
        // i2 is written only when it differs from i1.
        if (v.i2 != v.i1)
            settings.setValue(QStringLiteral("i2"), v.i2);
    }
    settings.endArray();
    // The outline is stored as one QPolygonF value under "points", the key loadSettings reads.
    settings.setValue(QStringLiteral("points"), QVariant::fromValue(mOutline));
    mMapping.saveSettings(settings);
}

void ToolBezier::save(QDataStream &stream)
{
    Tool::save(stream);
    // The layout mirrors load: the control count and each control's c1, c2, l, p, r; then the
    // vertex count and each vertex as qint32 i, p, t and quint32 i1, i2; then the outline.
    stream << quint32(mControls.size());
    for (const CurvePoint &c : qAsConst(mControls))
        stream << c.c1 << c.c2 << c.l << c.p << c.r;
    stream << quint32(mCurve.size());
    for (const CurveVertex &v : qAsConst(mCurve))
        stream << qint32(v.i) << v.p << v.t << quint32(v.i1) << quint32(v.i2);
    stream << mOutline;
}

void ToolBezier::movePoints(const QList<int> &indexes, const QPointF &delta)
{
    for (int i : indexes) {
        // Indexes outside the list are skipped, and the shape is rebuilt once after all the moves.
        if (i >= 0 && i < mControls.size())
            shift(mControls[i], delta);
    }
    rebuild();
}

CurvePoint ToolBezier::controlPoint(int index) const
{
    // An index outside the list returns a default-constructed CurvePoint.
    return mControls.value(index);
}

void ToolBezier::setControlPoint(int index, const CurvePoint &point)
{
    if (index >= 0 && index < mControls.size())
        mControls[index] = point;
}

void ToolBezier::insertControlPoint(int index, const CurvePoint &point)
{
    if (index < 0 || index > mControls.size())
        return;
    // Appended and rotated into place: GCC 12 wrongly warns on QVector::insert here.
    mControls.append(point);
    // Example: [A, B, C] with P appended becomes [A, B, C, P], and rotating from index 1 gives [A,
    // P, B, C].
    std::rotate(mControls.begin() + index, mControls.end() - 1, mControls.end());
    // The new point is grabbed, so a drag that continues the press moves it.
    mGrabbedIndex = index;
    mGrabbedPart = PartPoint;
}

void ToolBezier::removeControlPoint(int index)
{
    if (index < 0 || index >= mControls.size())
        return;
    mControls.remove(index);
    // Later indexes shift down, so no grab is kept.
    mGrabbedIndex = -1;
    mGrabbedPart = PartPoint;
}

void ToolBezier::moveControlPoint(int index, int part, const QPointF &delta)
{
    if (index < 0 || index >= mControls.size())
        return;
    CurvePoint &c = mControls[index];
    if (part == PartIncoming || part == PartOutgoing) {
        QPointF &moved = part == PartIncoming ? c.c1 : c.c2;
        QPointF &other = part == PartIncoming ? c.c2 : c.c1;
        moved += delta;
        // On a point with l set, only the ratio follows the new handle lengths. A handle moved
        // onto its point keeps the old ratio.
        if (c.l) {
            c.r = handleRatio(c.p, c.c1, c.c2, c.r);
        } else {
            // The other handle turns to the opposite side at the kept ratio;
            // a handle moved onto its point gives no direction, so the other stays.
            const double length = QLineF(c.p, moved).length();
            if (length > 0.0) {
                const QPointF unit = (moved - c.p) / length;
                // Example: with r = 2, moving the incoming handle to length 4 sets the outgoing
                // one to length 4 / 2 = 2 on the opposite side. Moving the outgoing handle to
                // length 2 sets the incoming one to 2 * 2 = 4.
                other = c.p - unit * (part == PartIncoming ? length / c.r : length * c.r);
            }
        }
    } else {
        // Any part other than the two handles moves the point together with both handles.
        shift(c, delta);
    }
    rebuild();
}

void ToolBezier::toggleType(int index)
{
    if (index < 0 || index >= mControls.size())
        return;
    // The handles do not move, so only the decoration is marked, with no rebuild.
    mControls[index].l = !mControls[index].l;
    markToolDecoration();
}

void ToolBezier::updateCurve(const QSize &outputSize)
{
    const QSize size = flatteningSize(outputSize);
    // Example: a full-HD output gives sx = 1920 * 0.25 = 480 and sy = 1080 * 0.25 = 270.
    const double sx = size.width() * FlatteningScale;
    const double sy = size.height() * FlatteningScale;
    // With no controls the loop does not run, and the outline is empty.
    mCurve.clear();
    mOutline.clear();
    const int n = mControls.size();
    CurveFlattener flattener;
    for (int a = 0; a < n; ++a) {
        // The last segment wraps to the first point. With a single control, a and b are both 0,
        // and the segment runs from that point back to itself.
        const int b = (a + 1) % n;
        const CurvePoint &from = mControls.at(a);
        const CurvePoint &to = mControls.at(b);
        // Coordinates are scaled per axis before flattening and divided back below, so the
        // tolerance applies in output pixels.
        flattener.init(from.p.x() * sx, from.p.y() * sy, from.c2.x() * sx, from.c2.y() * sy, to.c1.x() * sx,
                       to.c1.y() * sy, to.p.x() * sx, to.p.y() * sy);
        CurveSample sample;
        for (int kind = flattener.nextSample(sample); kind != 0; kind = flattener.nextSample(sample)) {
            // Each segment starts where the one before ended: only the very
            // first segment contributes its first point.
            if (kind == 1 && !mOutline.isEmpty())
                continue;
            CurveVertex v;
            v.p = QPointF(sample.x / sx, sample.y / sy);
            v.t = sample.t;
            // These tags let insertOnCurve find the control points of the segment a vertex lies
            // on.
            v.i1 = a;
            v.i2 = b;
            mCurve.append(v);
            mOutline.append(v.p);
        }
    }
    fillOutline(mTessellator, mOutline, outputSize);
}

void ToolBezier::rebuild()
{
    updateCurve(outputSize());
    markToolDecoration();
}

void ToolBezier::redraw(const QSize &outputSize)
{
    // Records the size so that a later rebuild flattens for it.
    flatteningSize(outputSize);
    fillOutline(mTessellator, mOutline, outputSize);
}

QSize ToolBezier::flatteningSize(const QSize &outputSize)
{
    // An empty size, such as a default QSize, keeps the last size given.
    if (!outputSize.isEmpty())
        mOutputSize = outputSize;
    return mOutputSize.isEmpty() ? NominalOutputSize : mOutputSize;
}

int ToolBezier::hitIndex(const QPointF &point) const
{
    // Only each point's p is tested, not its handles, and the earliest index wins.
    for (int i = 0; i < mControls.size(); ++i) {
        if (hitHandle(point, mControls.at(i).p))
            return i;
    }
    return -1;
}

void ToolBezier::probeInsertion(const QPointF &point)
{
    // Reset on every call, so a stale insertion is never used.
    mInsertVertex = -1;
    mInsertT = 0;
    mInsertPoint = QPointF();
    // Fewer than two vertices make no edge.
    if (mCurve.size() < 2)
        return;
    QPolygonF vertices;
    vertices.reserve(mCurve.size());
    for (const CurveVertex &v : qAsConst(mCurve))
        vertices.append(v.p);
    const int e = OutlineProbe::nearestEdge(vertices, point, &mInsertPoint);
    if (e < 0)
        return;
    const CurveVertex &from = mCurve.at(e);
    // The edge after the last vertex wraps to vertex 0.
    const CurveVertex &to = mCurve.at((e + 1) % mCurve.size());
    const double length = QLineF(from.p, to.p).length();
    mInsertVertex = e;
    mInsertT = from.t;
    if (length > 0.0)
        mInsertT += QLineF(from.p, mInsertPoint).length() / length * (to.t - from.t);
}

void ToolBezier::grab(const QPointF &point, const QSharedPointer<ToolBezier> &shape)
{
    // A press that misses everything leaves nothing grabbed.
    mGrabbedIndex = -1;
    mGrabbedPart = PartPoint;
    for (int i = 0; i < mControls.size(); ++i) {
        const CurvePoint &c = mControls.at(i);
        // For each control, p is tested before c1 and c2, and earlier controls win.
        if (hitHandle(point, c.p)) {
            mGrabbedIndex = i;
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            // The time is updated only on presses that hit a point, so a third quick press on the
            // same point switches its type again.
            if (i == mLastPressed && now - mLastPressTime < QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
                if (shape)
                    App::instance()->undoStack()->push(new CommandToolCurvePointType(shape, i));
            } else {
                mLastPressed = i;
            }
            mLastPressTime = now;
            return;
        }
        if (hitHandle(point, c.c1)) {
            mGrabbedIndex = i;
            mGrabbedPart = PartIncoming;
            return;
        }
        if (hitHandle(point, c.c2)) {
            mGrabbedIndex = i;
            mGrabbedPart = PartOutgoing;
            return;
        }
    }
}

void ToolBezier::insertOnCurve(const QSharedPointer<ToolBezier> &shape)
{
    // The probed vertex holds the indexes of the segment's two control points.
    const CurveVertex &vertex = mCurve.at(mInsertVertex);
    if (!shape)
        return;
    const double t = mInsertT;
    const CurvePoint &a = mControls.at(vertex.i1);
    const CurvePoint &b = mControls.at(vertex.i2);

    // De Casteljau's construction splits the segment into two that trace it.
    const QPointF q01 = lerp(a.p, a.c2, t);
    const QPointF q12 = lerp(a.c2, b.c1, t);
    const QPointF q23 = lerp(b.c1, b.p, t);
    const QPointF r0 = lerp(q01, q12, t);
    const QPointF r1 = lerp(q12, q23, t);
    CurvePoint point;
    // Example: at t = 0.5, q01 is the midpoint of a.p and a.c2, and the new point is the midpoint
    // of r0 and r1.
    point.p = lerp(r0, r1, t);
    point.c1 = r0;
    point.c2 = r1;
    // The new point's ratio comes from its new handles, 1.0 where they are degenerate.
    point.r = handleRatio(point.p, r0, r1, 1.0);

    CurvePoint previous = a;
    CurvePoint next = b;
    if (vertex.i1 == vertex.i2) {
        // The only point is both neighbours: it takes both new handles.
        next.c1 = q23;
        next.c2 = q01;
        next.r = handleRatio(next.p, next.c1, next.c2, next.r);
        previous = next;
    } else {
        // The neighbours' facing handles are shortened to q01 and q23, which the two halves need
        // to trace the old segment, and their ratios are refreshed.
        previous.c2 = q01;
        previous.r = handleRatio(previous.p, previous.c1, previous.c2, previous.r);
        next.c1 = q23;
        next.r = handleRatio(next.p, next.c1, next.c2, next.r);
    }
    // The command gets the neighbours' new states together with the new point.
    App::instance()->undoStack()->push(
        new CommandToolCurvePointAdd(shape, point, vertex.i1, vertex.i2, previous, next));
}

QVector<CurveVertex> ToolBezier::keepKnownSegments(const QVector<CurveVertex> &curve, int controlCount)
{
    QVector<CurveVertex> kept;
    kept.reserve(curve.size());
    for (const CurveVertex &v : curve) {
        // A vertex is kept only if both of its control indexes lie within the list.
        if (v.i1 >= 0 && v.i1 < controlCount && v.i2 >= 0 && v.i2 < controlCount)
            kept.append(v);
    }
    if (kept.size() < curve.size())
        qWarning().noquote()
            << QStringLiteral(
                   "Damaged record: %1 Bezier curve vertices name control points outside its %2; they are dropped")
                   .arg(curve.size() - kept.size())
                   .arg(controlCount);
    return kept;
}

void ToolBezier::clearEditing()
{
    // mInsertT is not reset here; probeInsertion resets it before any use.
    mGrabbedIndex = -1;
    mGrabbedPart = PartPoint;
    mHoverIndex = -1;
    mLastPressed = -1;
    mInsertVertex = -1;
    mInsertPoint = QPointF();
}
