/*
 * Decodes a GIF from a file or QIODevice with giflib and composes each frame onto one canvas the
 * size of the logical screen. The canvas is ARGB32 and is kept from frame to frame; a copy of it
 * is stored for each frame, with that frame's delay. frameAt then maps a playback time to one of
 * those frames. load reads the whole file into memory with DGifSlurp. It checks the screen size
 * and the memory the frames will need, then walks the saved images in order, because each frame is
 * drawn over what the frame before left.
 */
#include "gifanimation.h"

#include <QFile>

#include <gif_lib.h>

#include <limits>
#include <memory>

#include <unistd.h>

namespace {

// giflib's input callback: UserData is the device given to DGifOpen, and a read error becomes 0
// bytes read rather than a negative count.
int readDevice(GifFileType *gif, GifByteType *buffer, int length)
{
    const qint64 count = static_cast<QIODevice *>(gif->UserData)->read(reinterpret_cast<char *>(buffer), length);
    return count < 0 ? 0 : int(count);
}

// Deleter for unique_ptr, so every return path of load closes the giflib handle; the close error
// is ignored.
struct GifCloser
{
    void operator()(GifFileType *gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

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

} // namespace

// Half the physical memory, from page count times page size; for example 4,194,304 pages of 4096
// bytes give an 8 GiB budget. When sysconf can't tell, there is no limit.
qint64 GifAnimation::memoryBudget()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::numeric_limits<qint64>::max();
    return qint64(pages) * pageSize / 2;
}

// The open error text goes to why, and the device overload does the rest.
bool GifAnimation::load(const QString &fileName, int maximumSide, QString &why, qint64 maximumBytes)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString();
        return false;
    }
    return load(file, maximumSide, why, maximumBytes);
}

// The members are assigned only after every frame succeeded, so after clearing, any failure leaves
// the animation empty rather than holding an earlier load.
bool GifAnimation::load(QIODevice &device, int maximumSide, QString &why, qint64 maximumBytes)
{
    *this = GifAnimation();
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&device, readDevice, &error));
    if (!gif) {
        why = QString::fromUtf8(GifErrorString(error));
        return false;
    }
    const QSize screen(gif->SWidth, gif->SHeight);
    // Both sides must lie in 1..maximumSide, and this is checked before any pixel buffer exists.
    if (screen.width() < 1 || screen.height() < 1 || screen.width() > maximumSide || screen.height() > maximumSide) {
        why = QStringLiteral("the screen size %1 x %2 is not between 1 and %3")
                  .arg(screen.width())
                  .arg(screen.height())
                  .arg(maximumSide);
        return false;
    }
    // DGifSlurp decodes every image into SavedImages in one call.
    if (DGifSlurp(gif.get()) != GIF_OK) {
        why = QString::fromUtf8(GifErrorString(gif->Error));
        return false;
    }
    if (gif->ImageCount < 1 || !gif->SavedImages) {
        why = QStringLiteral("the file holds no frame");
        return false;
    }
    // Each stored frame is a full screen at 4 bytes per pixel. For example, 400 x 300 with 50
    // frames is 24,000,000 bytes, reported as 22 MB.
    const qint64 frameBytes = qint64(screen.width()) * screen.height() * 4;
    if (frameBytes * gif->ImageCount > maximumBytes) {
        why = QStringLiteral("its %1 frames of %2 x %3 would take %4 MB of memory, more than the %5 MB allowed")
                  .arg(gif->ImageCount)
                  .arg(screen.width())
                  .arg(screen.height())
                  .arg(frameBytes * gif->ImageCount / (1024 * 1024))
                  .arg(maximumBytes / (1024 * 1024));
        return false;
    }

    // One canvas serves every frame: append stores a shared copy, and the next bits() call
    // detaches it, so earlier frames keep their pixels.
    QImage canvas(screen, QImage::Format_ARGB32);
    if (canvas.isNull()) {
        why = QStringLiteral("not enough memory for a %1 x %2 picture").arg(screen.width()).arg(screen.height());
        return false;
    }
    canvas.fill(Qt::transparent);
    QVector<QImage> frames;
    QVector<int> delays(gif->ImageCount, 0);
    int transparent = NO_TRANSPARENT_COLOR;
    int disposal = DISPOSAL_UNSPECIFIED;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage &image = gif->SavedImages[i];
        GraphicsControlBlock control;
        // The delay is in hundredths of a second. Disposal is not reset in the else branch, so a
        // frame without a block inherits it.
        if (DGifSavedExtensionToGCB(gif.get(), i, &control) == GIF_OK) {
            delays[i] = control.DelayTime;
            transparent = control.TransparentColor;
            disposal = control.DisposalMode;
        } else {
            // Without a control block the frame has no transparent colour and
            // keeps the disposal of the frame before it.
            transparent = NO_TRANSPARENT_COLOR;
        }
        // A frame's own colour map takes precedence over the global one.
        const ColorMapObject *map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        // What a transparent pixel becomes: the canvas stays, or under
        // "restore to background" the background colour, fully transparent.
        QRgb background = qRgba(0, 0, 0, 0);
        // Masking keeps the background colour but clears its alpha.
        if (mapColour(map, gif->SBackGroundColor, background))
            background &= RGB_MASK;

        // bits() may have to copy the canvas away from the last appended frame, so it can fail for
        // lack of memory.
        uchar *bits = canvas.bits();
        if (!bits) {
            why = QStringLiteral("not enough memory for %1 frames").arg(gif->ImageCount);
            return false;
        }
        const GifImageDesc &rect = image.ImageDesc;
        // Rows and columns outside the screen are clipped, and raster row y starts at y times
        // Width. An image without RasterBits draws nothing but is still stored as a frame.
        for (int y = 0; y < rect.Height && image.RasterBits; ++y) {
            const int canvasY = rect.Top + y;
            if (canvasY < 0 || canvasY >= screen.height())
                continue;
            auto line = reinterpret_cast<QRgb *>(bits + qint64(canvasY) * canvas.bytesPerLine());
            const GifByteType *raster = image.RasterBits + qint64(y) * rect.Width;
            for (int x = 0; x < rect.Width; ++x) {
                const int canvasX = rect.Left + x;
                if (canvasX < 0 || canvasX >= screen.width())
                    continue;
                QRgb colour;
                // A missing map or an index past it counts as transparent.
                if (raster[x] != transparent && mapColour(map, raster[x], colour))
                    line[canvasX] = colour;
                else if (disposal == DISPOSE_BACKGROUND)
                    line[canvasX] = background;
            }
        }
        frames.append(canvas);
    }

    mScreenSize = screen;
    mFrames = frames;
    mDelays = delays;
    return true;
}

// Delays are in hundredths, so each is times 10 ms. With delays {10, 0, 20} the total is 300 ms.
// An elapsed time of 350 wraps to 50, which gives frame 0. An elapsed time of 150 lies in [100,
// 300), which gives frame 2; frame 1 is the empty range [100, 100). The double modulo also wraps
// negative times into range.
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
