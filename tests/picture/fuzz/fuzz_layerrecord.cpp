// The layer readers, stream and INI form (with its shapes and mask), fed with
// layers the program wrote.

#include "fuzztarget.h"
#include "recordfuzz.h"

#include "picture/layers/layer.h"
#include "picture/tools/shapes/toolpolygon.h"
#include "picture/tools/shapes/toolquad.h"

#include <QDataStream>
#include <QSettings>

// Builds a layer from one input: RecordFuzz::read hands the record to the stream reader or the
// settings reader as bit 0 of the selector picks. The layer is then written to a stream, so
// whatever state the reader left in it gets serialised too. The result is always 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Layer layer;
    RecordFuzz::read(
        data, size, [&](QDataStream &in) { layer.load(&in); },
        [&](QSettings &in) {
            // Both passes run on the same settings, 0 first and then 1, as the layer tests do when
            // they restore a layer's identity and then its shapes.
            layer.loadSettings(&in, 0);
            layer.loadSettings(&in, 1);
        });
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    layer.save(&out);
    return 0;
}

// One seed of each form, made from a layer holding a moved quad and a finished triangle.
// streamSeed clears bit 0 of selector 0 and settingsSeed sets it on 1.
std::vector<std::vector<uint8_t>> fuzzSeeds()
{
    // The shapes below are built here, outside read, so the application object is made first.
    RecordFuzz::ensureApplication();
    Layer layer;
    auto quad = QSharedPointer<ToolQuad>::create();
    quad->movePoints({3}, QPointF(0.5, 0.25));
    quad->finishEditing();
    auto polygon = QSharedPointer<ToolPolygon>::create();
    for (const QPointF &corner : {QPointF(0.1, 0.1), QPointF(0.9, 0.2), QPointF(0.6, 0.9)})
        polygon->insertPoint(polygon->points().size(), corner);
    polygon->finishEditing();
    layer.addTool(quad.staticCast<Tool>());
    layer.addTool(polygon.staticCast<Tool>());
    return {RecordFuzz::streamSeed(0, [&](QDataStream &out) { layer.save(&out); }),
            RecordFuzz::settingsSeed(1, [&](QSettings &out) { layer.saveSettings(&out); })};
}
