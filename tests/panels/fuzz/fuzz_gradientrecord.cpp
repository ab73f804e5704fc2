// The gradient panel's record readers: the picture record in stream and INI
// form and the preset record, fed with records the panel wrote.

#include "fuzztarget.h"
#include "libraryrecordfuzz.h"

#include "panels/gradientthumbnail.h"
#include "panels/gradientwidget.h"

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
    return LibraryRecordFuzz::seeds(panel, panel.tiles().first());
}
