// The gradient panel's record readers: the picture record in stream and INI
// form and the preset record, fed with records the panel wrote.

#include "fuzztarget.h"
#include "libraryrecordfuzz.h"

#include "panels/library/gradientthumbnail.h"
#include "panels/library/gradientwidget.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return LibraryRecordFuzz::readRecord<GradientWidget>(data, size);
}

std::vector<std::vector<uint8_t>> fuzzSeeds()
{
    RecordFuzz::ensureApplication();
    GradientWidget panel;
    panel.loadGradients();
    panel.addClicked();
    std::vector<std::vector<uint8_t>> seeds = LibraryRecordFuzz::seeds(panel, panel.tiles().first());
    // Each record once more with its first stop's colour model byte (the
    // model Rgb, then full alpha) naming no model.
    const std::vector<uint8_t> rgbOpaque{1, 0xFF, 0xFF};
    for (size_t i = 0, count = seeds.size(); i < count; ++i) {
        std::vector<uint8_t> seed = seeds[i];
        const auto model = std::search(seed.begin(), seed.end(), rgbOpaque.begin(), rgbOpaque.end());
        if (model != seed.end()) {
            *model = 42;
            seeds.push_back(seed);
        }
    }
    return seeds;
}
