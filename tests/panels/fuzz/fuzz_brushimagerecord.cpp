// The brush-image panel's record readers: the picture record in stream and
// INI form and the preset record, fed with records the panel wrote.

#include "fuzztarget.h"
#include "libraryrecordfuzz.h"

#include "app/app.h"
#include "panels/library/brushthumbnail.h"
#include "panels/library/brushwidget.h"

#include <QImage>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return LibraryRecordFuzz::readRecord<BrushWidget>(data, size);
}

std::vector<std::vector<uint8_t>> fuzzSeeds()
{
    RecordFuzz::ensureApplication();
    const QString image = App::instance()->dataDir().filePath(QStringLiteral("seed.png"));
    QImage picture(3, 5, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    picture.save(image);
    BrushWidget panel;
    return LibraryRecordFuzz::seeds(panel, panel.loadBrush(image));
}
