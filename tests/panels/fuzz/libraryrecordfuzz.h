#ifndef LIBRARYRECORDFUZZ_H
#define LIBRARYRECORDFUZZ_H

#include "recordfuzz.h"

#include <QDataStream>
#include <QSettings>
#include <QSharedPointer>

#include <cstdint>
#include <vector>

class Texture;

// What the fuzz targets of the library panels' records share (brush images,
// gradients): a fresh panel reads the picture record in stream or INI form or
// the preset record, and what it then shows is written again.
namespace LibraryRecordFuzz {

// Bit 1 of the selector picks the preset record for the stream form.
constexpr uint8_t PresetBit = 2;

template <class Panel>
int readRecord(const uint8_t *data, size_t size)
{
    RecordFuzz::ensureApplication();
    Panel panel;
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
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    panel.presetSave(&out);
    for (auto *tile : panel.tiles())
        tile->texture();
    panel.pictureSave(&out);
    return 0;
}

// The records of a panel whose tile is picked, its texture held.
template <class Panel, class Tile>
std::vector<std::vector<uint8_t>> seeds(Panel &panel, Tile *tile)
{
    panel.thumbSelected(tile);
    const QSharedPointer<Texture> held = tile->texture();
    std::vector<std::vector<uint8_t>> records;
    records.push_back(RecordFuzz::streamSeed(PresetBit, [&](QDataStream &out) { panel.presetSave(&out); }));
    records.push_back(RecordFuzz::streamSeed(0, [&](QDataStream &out) { panel.pictureSave(&out); }));
    records.push_back(RecordFuzz::settingsSeed(1, [&](QSettings &out) { panel.pictureSave(&out); }));
    return records;
}

} // namespace LibraryRecordFuzz

#endif // LIBRARYRECORDFUZZ_H
