#include "gifanimation.h"

#include "app/files/regularfile.h"
#include "textures/thumbnailscaler.h"

#include <QFile>

#include <gif_lib.h>

#include <memory>

namespace {

int readDevice(GifFileType *gif, GifByteType *buffer, int length)
{
    const qint64 count = static_cast<QIODevice *>(gif->UserData)->read(reinterpret_cast<char *>(buffer), length);
    return count < 0 ? 0 : int(count);
}

struct GifCloser
{
    void operator()(GifFileType *gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

using Gif = std::unique_ptr<GifFileType, GifCloser>;

// A colour of the map as an opaque canvas pixel, or null when the map has no
// such entry.
bool mapColour(const ColorMapObject *map, int index, QRgb &colour)
{
    if (!map || !map->Colors || index < 0 || index >= map->ColorCount)
        return false;
    const GifColorType &entry = map->Colors[index];
    colour = qRgba(entry.Red, entry.Green, entry.Blue, 255);
    return true;
}

// Reads the records of a GIF file in one of two passes: the first counts
// the frames and checks their sizes without decoding a pixel, the second
// decodes and composes them, each drawn onto a copy of the one before.
class Composer
{
public:
    // Frames may have sides up to maximumSide.
    Composer(GifFileType *gif, const QSize &screen, int maximumSide)
        : mGif(gif)
        , mScreen(screen)
        , mMaximumSide(maximumSide)
    {
    }

    // Reads every record to the file's end with the frame reader given
    // (countFrame or composeFrame); false with why empty when giflib failed.
    bool readRecords(bool (Composer::*readFrame)(QString &), QString &why);
    // Checks the size of the frame whose descriptor was just read, then
    // skips its pixels.
    bool countFrame(QString &why);
    // Decodes the frame whose descriptor was just read and composes it.
    bool composeFrame(QString &why);

    // Frames counted or composed so far.
    int count = 0;
    QVector<QImage> frames;
    QVector<int> delays;

private:
    // Takes the first graphic control block before a frame.
    bool readExtension();

    GifFileType *mGif;
    QSize mScreen;
    int mMaximumSide;
    QImage mCanvas;
    GraphicsControlBlock mControl{};
    bool mControlSeen = false;
    bool mHasControl = false;
    int mDisposal = DISPOSAL_UNSPECIFIED;
};

bool Composer::readRecords(bool (Composer::*readFrame)(QString &), QString &why)
{
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(mGif, &type) != GIF_OK)
            return false;
        if (type == TERMINATE_RECORD_TYPE)
            return true;
        const bool read = type == EXTENSION_RECORD_TYPE ? readExtension()
                                                        : DGifGetImageDesc(mGif) == GIF_OK && (this->*readFrame)(why);
        if (!read)
            return false;
    }
}

bool Composer::readExtension()
{
    int code = 0;
    GifByteType *data = nullptr;
    if (DGifGetExtension(mGif, &code, &data) != GIF_OK)
        return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && !mControlSeen && data) {
        mControlSeen = true;
        mHasControl = DGifExtensionToGCB(data[0], data + 1, &mControl) == GIF_OK;
    }
    while (data) {
        if (DGifGetExtensionNext(mGif, &data) != GIF_OK)
            return false;
    }
    return true;
}

bool Composer::countFrame(QString &why)
{
    ++count;
    const GifImageDesc &rect = mGif->Image;
    why = MediaBudget::sizeRefusal(QStringLiteral("frame %1").arg(count), QSize(rect.Width, rect.Height), mMaximumSide);
    if (!why.isEmpty())
        return false;
    int codeSize = 0;
    GifByteType *block = nullptr;
    if (DGifGetCode(mGif, &codeSize, &block) != GIF_OK)
        return false;
    while (block) {
        if (DGifGetCodeNext(mGif, &block) != GIF_OK)
            return false;
    }
    return true;
}

bool Composer::composeFrame(QString &why)
{
    int transparent = NO_TRANSPARENT_COLOR;
    int delay = 0;
    if (mHasControl) {
        delay = mControl.DelayTime;
        transparent = mControl.TransparentColor;
        mDisposal = mControl.DisposalMode;
    }
    // Without a control block the frame has no transparent colour and keeps
    // the disposal of the frame before it.
    mControlSeen = mHasControl = false;

    if (mCanvas.isNull()) {
        mCanvas = QImage(mScreen, QImage::Format_ARGB32);
        if (mCanvas.isNull()) {
            why = QStringLiteral("not enough memory for a %1 x %2 picture").arg(mScreen.width()).arg(mScreen.height());
            return false;
        }
        mCanvas.fill(Qt::transparent);
    }
    // Drawing detaches the canvas from the frame before.
    uchar *bits = mCanvas.bits();
    if (!bits) {
        why = QStringLiteral("not enough memory for %1 frames").arg(count + 1);
        return false;
    }
    const GifImageDesc &rect = mGif->Image;
    const ColorMapObject *map = rect.ColorMap ? rect.ColorMap : mGif->SColorMap;
    // What a transparent pixel becomes: the canvas stays, or under "restore
    // to background" the background colour, fully transparent.
    QRgb background = qRgba(0, 0, 0, 0);
    if (mapColour(map, mGif->SBackGroundColor, background))
        background &= RGB_MASK;

    // Interlaced frames store every 8th row from 0, every 8th from 4, every
    // 4th from 2, then every 2nd from 1.
    static const int passStart[] = {0, 4, 2, 1};
    static const int passStep[] = {8, 8, 4, 2};
    const int passes = rect.Interlace ? 4 : 1;
    QVector<GifPixelType> raster(rect.Width);
    for (int pass = 0; pass < passes; ++pass) {
        const int step = rect.Interlace ? passStep[pass] : 1;
        for (int y = rect.Interlace ? passStart[pass] : 0; y < rect.Height; y += step) {
            if (DGifGetLine(mGif, raster.data(), rect.Width) != GIF_OK)
                return false;
            const int canvasY = rect.Top + y;
            if (canvasY < 0 || canvasY >= mScreen.height())
                continue;
            auto line = reinterpret_cast<QRgb *>(bits + qint64(canvasY) * mCanvas.bytesPerLine());
            for (int x = 0; x < rect.Width; ++x) {
                const int canvasX = rect.Left + x;
                if (canvasX < 0 || canvasX >= mScreen.width())
                    continue;
                QRgb colour;
                // A missing map or an index past it counts as transparent.
                if (raster[x] != transparent && mapColour(map, raster[x], colour))
                    line[canvasX] = colour;
                else if (mDisposal == DISPOSE_BACKGROUND)
                    line[canvasX] = background;
            }
        }
    }
    ++count;
    frames.append(mCanvas);
    delays.append(delay);
    return true;
}

// Opens the file at the device's position; null with the reason in why.
Gif openGif(QIODevice &device, QString &why)
{
    int error = 0;
    Gif gif(DGifOpen(&device, readDevice, &error));
    if (!gif)
        why = QString::fromUtf8(GifErrorString(error));
    return gif;
}

// Reads the records with the frame reader; why says what failed.
bool readAll(GifFileType *gif, Composer &composer, bool (Composer::*readFrame)(QString &), QString &why)
{
    if (composer.readRecords(readFrame, why))
        return true;
    if (why.isEmpty())
        why = QString::fromUtf8(GifErrorString(gif->Error));
    return false;
}

} // namespace

bool GifAnimation::load(const QString &fileName, int maximumSide, QString &why, qint64 maximumBytes)
{
    QFile file(fileName);
    if (!RegularFile::open(file, &why))
        return false;
    return load(file, maximumSide, why, maximumBytes);
}

bool GifAnimation::load(QIODevice &device, int maximumSide, QString &why, qint64 maximumBytes)
{
    *this = GifAnimation();
    why.clear();
    const qint64 start = device.pos();
    Gif gif = openGif(device, why);
    if (!gif)
        return false;
    const QSize screen(gif->SWidth, gif->SHeight);
    why = MediaBudget::sizeRefusal(QStringLiteral("the screen"), screen, maximumSide);
    if (!why.isEmpty())
        return false;

    // What the file claims is known before anything is allocated for it:
    // giflib's DGifSlurp would allocate every frame's raster at whatever size
    // the file names, so the records are read by hand, twice.
    Composer counter(gif.get(), screen, maximumSide);
    if (!readAll(gif.get(), counter, &Composer::countFrame, why))
        return false;
    if (counter.count == 0) {
        why = QStringLiteral("the file holds no frame");
        return false;
    }
    // The frames, and what making the tile's picture of the first one takes.
    why = MediaBudget::memoryRefusal(
        QStringLiteral("its %1 frames of %2 x %3").arg(counter.count).arg(screen.width()).arg(screen.height()),
        qint64(screen.width()) * screen.height() * 4 * counter.count + ThumbnailScaler::workingBytes(screen),
        maximumBytes);
    if (!why.isEmpty())
        return false;

    gif.reset();
    if (!device.seek(start)) {
        why = device.errorString();
        return false;
    }
    gif = openGif(device, why);
    if (!gif)
        return false;
    Composer composer(gif.get(), screen, maximumSide);
    if (!readAll(gif.get(), composer, &Composer::composeFrame, why))
        return false;
    mScreenSize = screen;
    mFrames = composer.frames;
    mDelays = composer.delays;
    return true;
}

int GifAnimation::frameAt(qint64 elapsedMs) const
{
    const int count = mFrames.size();
    if (count < 2)
        return 0;
    qint64 total = 0;
    for (int delay : mDelays)
        total += delay * 10;
    if (total == 0)
        return int((elapsedMs / 100 % count + count) % count);
    const qint64 elapsed = (elapsedMs % total + total) % total;
    qint64 start = 0;
    for (int i = 0; i < count; ++i) {
        const qint64 end = start + mDelays[i] * 10;
        if (start <= elapsed && elapsed < end)
            return i;
        start = end;
    }
    return 0;
}
