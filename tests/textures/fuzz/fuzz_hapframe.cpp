// The HAP frame decoder, fed with packets of the ffmpeg encoder in each of
// its formats and compressions, whole and in chunks.

#include "fuzztarget.h"
#include "media/testmedia.h"

#include "textures/dxt/hapframe.h"

#include <QCoreApplication>

#include <vector>

namespace {

// Room for a DXT5 picture of the seeds' size: a mutation that grows the
// picture finds the output too small, one that shrinks it leaves some over.
const QSize SeedSize(64, 48);
const size_t OutputBytes = size_t(SeedSize.width() * SeedSize.height());

void runReversed(HapChunkFunction function, HapChunk *chunks, unsigned int count, void *)
{
    for (unsigned int i = count; i > 0; --i)
        function(chunks, i - 1);
}

std::vector<uint8_t> bytesOf(const QByteArray &packet)
{
    return std::vector<uint8_t>(packet.begin(), packet.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<char> output(OutputBytes);
    for (unsigned int index = 0; index < 2; ++index) {
        unsigned int format = 0;
        hapTextureFormat(data, size, index, &format);
        size_t used = 0;
        if (decodeHapFrame(data, size, index, runReversed, nullptr, output.data(), output.size(), &used, &format)
                == HapOk
            && used > output.size())
            __builtin_trap();
    }
    return 0;
}

std::vector<std::vector<uint8_t>> fuzzSeeds()
{
    static int argc = 1;
    static char name[] = "fuzz_hapframe";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const QList<QStringList> variants{{"-compressor", "none"},
                                      {"-compressor", "snappy"},
                                      {"-compressor", "snappy", "-chunks", "4"},
                                      {"-compressor", "none", "-chunks", "2"}};
    std::vector<std::vector<uint8_t>> seeds;
    TestMedia media;
    QByteArray pair;
    for (const QString &format : QStringList{"hap", "hap_alpha", "hap_q"}) {
        for (const QStringList &options : variants) {
            const QByteArray packet = media.hapPacket(SeedSize, format, options);
            if (!packet.isEmpty())
                seeds.push_back(bytesOf(packet));
            if (options == variants.at(2) && format != QLatin1String("hap"))
                pair += packet;
        }
    }
    // Two textures in one container, as pictures with a separate alpha plane come.
    QByteArray container(8, 0);
    container[3] = 0x0D;
    const quint32 length = quint32(pair.size());
    for (int i = 0; i < 4; ++i)
        container[4 + i] = char((length >> (8 * i)) & 0xFF);
    seeds.push_back(bytesOf(container + pair));
    if (seeds.size() < 2)
        qFatal("ffmpeg made no HAP packets to start from");
    return seeds;
}
