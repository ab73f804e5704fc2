#ifndef RECORDFUZZ_H
#define RECORDFUZZ_H

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class QDataStream;
class QSettings;

// What the record fuzz targets share. An input is one selector byte, then a
// record: bit 0 of the selector picks the form (0 a stream record, 1 the text
// of an INI file), the other bits are the target's to use. The application
// object the readers need is made once, with its folders in a temporary one
// and its messages dropped: damaged records log a lot.
class RecordFuzz
{
public:
    using StreamReader = std::function<void(QDataStream &)>;
    using SettingsReader = std::function<void(QSettings &)>;
    using StreamWriter = std::function<void(QDataStream &)>;
    using SettingsWriter = std::function<void(QSettings &)>;

    static uint8_t selector(const uint8_t *data, size_t size) { return size > 0 ? data[0] : 0; }
    // Hands the record after the selector to the reader of its form.
    static void read(const uint8_t *data, size_t size, const StreamReader &stream, const SettingsReader &settings);
    // A seed of each form: what the writer writes, after the selector byte.
    static std::vector<uint8_t> streamSeed(uint8_t selector, const StreamWriter &write);
    static std::vector<uint8_t> settingsSeed(uint8_t selector, const SettingsWriter &write);

    // Makes the application object; seeds that build objects need it first.
    static void ensureApplication();

private:
    static QString nextFileName();
    static std::vector<uint8_t> seed(uint8_t selector, const QByteArray &record);
};

#endif // RECORDFUZZ_H
