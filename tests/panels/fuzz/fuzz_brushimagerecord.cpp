// The brush-image panel's record readers: the picture record in stream and
// INI form and the preset record, fed with records the panel wrote.

#include "fuzztarget.h"
#include "recordfuzz.h"

#include "app/app.h"
#include "panels/brushthumbnail.h"
#include "panels/brushwidget.h"

#include <QDataStream>
#include <QImage>
#include <QSettings>

namespace {

// Bit 1 of the selector picks the preset record for the stream form.
constexpr uint8_t PresetBit = 2;

// What a panel shows after a read, written again.
void exercise(BrushWidget &panel)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    panel.presetSave(&out);
    for (BrushThumbnail *tile : panel.tiles())
        tile->texture();
    panel.pictureSave(&out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RecordFuzz::ensureApplication();
    BrushWidget panel;
    const bool preset = RecordFuzz::selector(data, size) & PresetBit;
    RecordFuzz::read(
        data, size,
        [&](QDataStream &in) {
            quint32 id = 0;
            in >> id;
            if (preset)
                panel.presetLoad(&in);
            else
                panel.pictureLoad(&in);
        },
        [&](QSettings &in) { panel.pictureLoad(&in, 0); });
    exercise(panel);
    return 0;
}

std::vector<std::vector<uint8_t>> fuzzSeeds()
{
    RecordFuzz::ensureApplication();
    const QString image = App::instance()->dataDir().filePath(QStringLiteral("seed.png"));
    QImage picture(3, 5, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    picture.save(image);
    BrushWidget panel;
    BrushThumbnail *tile = panel.loadBrush(image);
    panel.thumbSelected(tile);
    const QSharedPointer<Texture> held = tile->texture();
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(RecordFuzz::streamSeed(PresetBit, [&](QDataStream &out) { panel.presetSave(&out); }));
    seeds.push_back(RecordFuzz::streamSeed(0, [&](QDataStream &out) { panel.pictureSave(&out); }));
    seeds.push_back(RecordFuzz::settingsSeed(1, [&](QSettings &out) { panel.pictureSave(&out); }));
    return seeds;
}
