// The texture entry readers, fed with records the program's writers wrote:
// the picture and preset records, the older library file and the INI element.

#include "fuzztarget.h"
#include "recordfuzz.h"

#include "panels/library/texturerecord.h"

#include <QBuffer>
#include <QDataStream>
#include <QSettings>

namespace {

// Selector bits 1 and 2 pick the stream reader.
enum StreamForm
{
    PictureRecord = 0,
    PresetRecord = 2,
    LegacyLibrary = 4
};

TextureEntry sampleEntry()
{
    QImage picture(50, 30, QImage::Format_ARGB32);
    picture.fill(Qt::cyan);
    return TextureEntry{
        QUuid::createUuid(), QStringLiteral("/media/clip.mp4"), picture, QSize(640, 384), QUuid::createUuid(), 0.5};
}

void readStream(uint8_t selector, QDataStream &in)
{
    switch (selector & 6) {
    case PictureRecord: {
        QList<TextureEntry> entries;
        TextureRecord::readPictureRecord(in, entries);
        break;
    }
    case PresetRecord: {
        bool selected = false;
        TextureEntry entry;
        TextureRecord::readPresetRecord(in, selected, entry);
        break;
    }
    default: {
        QList<TextureEntry> entries;
        bool hasHeader = false;
        TextureRecord::readLegacyLibrary(*in.device(), entries, hasHeader);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const uint8_t selector = RecordFuzz::selector(data, size);
    RecordFuzz::read(
        data, size, [&](QDataStream &in) { readStream(selector, in); },
        [&](QSettings &in) {
            const int count = in.beginReadArray(QStringLiteral("textures"));
            for (int i = 0; i < qMin(count, 64); ++i) {
                in.setArrayIndex(i);
                TextureRecord::readElement(in);
            }
            in.endArray();
        });
    return 0;
}

std::vector<std::vector<uint8_t>> fuzzSeeds()
{
    RecordFuzz::ensureApplication();
    const TextureEntry entry = sampleEntry();
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(RecordFuzz::streamSeed(PictureRecord, [&](QDataStream &out) {
        QByteArray record;
        QDataStream whole(&record, QIODevice::WriteOnly);
        whole.setVersion(out.version());
        TextureRecord::writePictureRecord(whole, {entry, entry});
        // The reader starts after the id.
        out.writeRawData(record.constData() + 4, record.size() - 4);
    }));
    seeds.push_back(RecordFuzz::streamSeed(PresetRecord, [&](QDataStream &out) {
        QByteArray record;
        QDataStream whole(&record, QIODevice::WriteOnly);
        whole.setVersion(out.version());
        TextureRecord::writePresetRecord(whole, &entry);
        out.writeRawData(record.constData() + 4, record.size() - 4);
    }));
    seeds.push_back(RecordFuzz::streamSeed(LegacyLibrary, [&](QDataStream &out) {
        out << TextureRecord::Id << quint32(101);
        TextureRecord::writeEntry(out, entry);
        TextureRecord::writeEntry(out, entry);
    }));
    seeds.push_back(RecordFuzz::settingsSeed(1, [&](QSettings &out) {
        out.beginWriteArray(QStringLiteral("textures"));
        for (int i = 0; i < 2; ++i) {
            out.setArrayIndex(i);
            TextureRecord::writeElement(out, entry);
        }
        out.endArray();
    }));
    return seeds;
}
