// The brush readers, stream and INI form, fed with brushes the program wrote.

#include "fuzztarget.h"
#include "recordfuzz.h"

#include "picture/tools/brush/brush.h"

#include <QDataStream>
#include <QSettings>

namespace {

// Writes the loaded brush back out through save, so any state the readers accepted must also
// survive being written; the bytes are thrown away.
void exercise(const Brush &brush)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    brush.save(out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Brush brush;
    // One callback reads the stream form and the other the INI form, so the same input can reach
    // either reader.
    RecordFuzz::read(
        data, size, [&](QDataStream &in) { brush.load(in); }, [&](QSettings &in) { brush.loadSettings(in); });
    exercise(brush);
    return 0;
}

std::vector<std::vector<uint8_t>> fuzzSeeds()
{
    RecordFuzz::ensureApplication();
    Brush plain;
    // Setting colour, texture map mode, a 30-degree rotation, origin and wrap gives a second seed
    // whose values differ from the defaults.
    Brush changed;
    changed.setColor1(QColor(10, 20, 30, 40));
    changed.setTexMapMode1(TexMapMode::Fill);
    QMatrix4x4 matrix;
    matrix.rotate(30, 0, 0, 1);
    changed.setTexMat0(matrix);
    changed.setOriginInput(QPointF(0.25, 0.75));
    changed.setWrapX(GL_CLAMP_TO_EDGE);
    std::vector<std::vector<uint8_t>> seeds;
    // Each brush gives two seeds, the stream form tagged 0 and the INI form tagged 1, so four
    // seeds in all.
    for (Brush *brush : {&plain, &changed}) {
        seeds.push_back(RecordFuzz::streamSeed(0, [&](QDataStream &out) { brush->save(out); }));
        seeds.push_back(RecordFuzz::settingsSeed(1, [&](QSettings &out) { brush->saveSettings(out); }));
    }
    return seeds;
}
