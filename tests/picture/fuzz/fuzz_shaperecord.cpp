// The readers of every shape class, stream and INI form, fed with shapes the
// program wrote; a shape that took a record is then redrawn, hit-tested and
// written again, as the program would use it.

#include "fuzztarget.h"
#include "recordfuzz.h"

#include "picture/tools/shapes/toolbezier.h"
#include "picture/tools/shapes/toolbrush.h"
#include "picture/tools/shapes/toolfsq.h"
#include "picture/tools/shapes/toolline.h"
#include "picture/tools/shapes/toolpolygon.h"
#include "picture/tools/shapes/toolquad.h"
#include "picture/tools/shapes/tooltristrip.h"
#include "picture/tools/toolfactory.h"

#include <QDataStream>
#include <QSettings>

namespace {

const char *const ClassNames[] = {"Tool",     "ToolQuad",  "ToolFSQ",      "ToolPolygon",
                                  "ToolLine", "ToolBrush", "ToolTriStrip", "ToolBezier"};
constexpr int ClassCount = 8;

QSharedPointer<Tool> shapeFor(uint8_t selector)
{
    // Bit 0 of the selector is the form, so the class comes from the bits above it. Selector 7
    // gives (7 >> 1) % 8 = 3, a ToolPolygon read from INI text.
    const int kind = (selector >> 1) % ClassCount;
    // Kind 0 is the plain shape, built directly instead of by name through the factory.
    if (kind == 0)
        return QSharedPointer<Tool>::create();
    return ToolFactory::create(QString::fromLatin1(ClassNames[kind]));
}

// Runs a shape that took a record the way the program would: a redraw at 64 by 48, a hit test at
// the centre and a fresh stream write. The results are dropped; only the running matters.
void exercise(Tool &shape)
{
    shape.redraw(QSize(64, 48));
    shape.contains(QPointF(0.5, 0.5));
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    shape.save(out);
}

QList<QSharedPointer<Tool>> samples()
{
    auto quad = QSharedPointer<ToolQuad>::create();
    quad->movePoints({3}, QPointF(0.5, 0.25));
    quad->setMapping(1, QPointF(0.75, 0.125));
    auto fsq = QSharedPointer<ToolFSQ>::create();
    fsq->setMapping(2, QPointF(0.25, 0.875));
    auto polygon = QSharedPointer<ToolPolygon>::create();
    for (const QPointF &corner : {QPointF(0.1, 0.1), QPointF(0.9, 0.2), QPointF(0.6, 0.9), QPointF(0.3, 0.5)})
        polygon->insertPoint(polygon->points().size(), corner);
    auto line = QSharedPointer<ToolLine>::create(Brush(), ToolLine::Loop, 3.0);
    for (const QPointF &point : {QPointF(0.1, 0.1), QPointF(0.9, 0.2), QPointF(0.6, 0.9)})
        line->addPoint(point);
    line->setMapping(3, QPointF(0.8, 0.9));
    // The strokes' records are the plain shape record, here with a quad's geometry.
    auto brushStroke = QSharedPointer<ToolBrush>::create();
    auto strip = QSharedPointer<ToolTriStrip>::create();
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_5);
        // The qualified call writes only the base shape record, not the quad's own, at the stream
        // version read also uses.
        quad->Tool::save(out);
    }
    // Each stroke reads the same bytes through a stream of its own, so both start at the record's
    // first byte.
    for (Tool *stroke : {static_cast<Tool *>(brushStroke.data()), static_cast<Tool *>(strip.data())}) {
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_5_5);
        stroke->load(in);
    }
    auto bezier = QSharedPointer<ToolBezier>::create(Brush());
    CurvePoint control;
    for (const QPointF &point : {QPointF(0.2, 0.2), QPointF(0.8, 0.4), QPointF(0.5, 0.9)}) {
        control.p = point;
        control.c1 = point - QPointF(0.1, 0.05);
        control.c2 = point + QPointF(0.1, 0.05);
        bezier->insertControlPoint(bezier->controls().size(), control);
    }
    // The curve is computed at the same 64 by 48 size that exercise redraws at.
    bezier->updateCurve(QSize(64, 48));
    // The order matches ClassNames, so samples().at(kind) is an instance of ClassNames[kind], as
    // fuzzSeeds relies on.
    return {QSharedPointer<Tool>::create(), quad, fsq, polygon, line, brushStroke, strip, bezier};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The class is picked before read, from the same first byte whose bit 0 read uses for the
    // form.
    const QSharedPointer<Tool> shape = shapeFor(RecordFuzz::selector(data, size));
    RecordFuzz::read(
        data, size, [&](QDataStream &in) { shape->load(in); }, [&](QSettings &in) { shape->loadSettings(in); });
    exercise(*shape);
    return 0;
}

std::vector<std::vector<uint8_t>> fuzzSeeds()
{
    RecordFuzz::ensureApplication();
    std::vector<std::vector<uint8_t>> seeds;
    const QList<QSharedPointer<Tool>> shapes = samples();
    // Two seeds per class, 16 in all. The class sits in bits 1 and up, and bit 0 is left for
    // streamSeed and settingsSeed to set; kind 3 gives selectors 6 and 7.
    for (int kind = 0; kind < ClassCount; ++kind) {
        Tool &shape = *shapes.at(kind);
        const uint8_t selector = uint8_t(kind << 1);
        seeds.push_back(RecordFuzz::streamSeed(selector, [&](QDataStream &out) { shape.save(out); }));
        seeds.push_back(RecordFuzz::settingsSeed(selector, [&](QSettings &out) { shape.saveSettings(out); }));
    }
    return seeds;
}
