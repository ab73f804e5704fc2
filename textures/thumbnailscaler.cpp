#include "thumbnailscaler.h"

#include "app/app.h"

#include <QVector>

namespace {

// The averaged picture keeps this many pixels of the picture per tile pixel
// and side, so that the smooth scaling after it still has detail to weigh.
constexpr int Oversampling = 4;
// Sums of the four channels of an averaged pixel.
constexpr qint64 SumBytes = 4 * qint64(sizeof(quint64));

// How a picture becomes its tile: the tile's size as QImage's smooth scaling
// gives it, and the side of the blocks averaged first (below 2: none).
struct Plan
{
    Plan(const QSize &size, int edge)
    {
        const qreal scale = size.height() > size.width() ? qreal(edge) / size.height() : qreal(edge) / size.width();
        tile = QSize(qMax(1, int(scale * size.width() + 0.9999)), qMax(1, int(scale * size.height() + 0.9999)));
        factor = qMin(size.width() / tile.width(), size.height() / tile.height()) / Oversampling;
        averaged = QSize((size.width() + factor - 1) / qMax(factor, 1), (size.height() + factor - 1) / qMax(factor, 1));
    }

    bool averages() const { return factor >= 2; }

    QSize tile;
    int factor = 1;
    QSize averaged;
};

qint64 pixelBytes(const QSize &size)
{
    return qint64(size.width()) * size.height() * 4;
}

// Averages blocks of factor x factor pixels (fewer at the right and bottom
// edges), converting one row of the picture at a time.
QImage averaged(const QImage &picture, const Plan &plan)
{
    const int width = picture.width();
    const int height = picture.height();
    const int factor = plan.factor;
    QImage result(plan.averaged, QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return result;
    QVector<quint64> sums(plan.averaged.width() * 4);
    for (int y = 0; y < plan.averaged.height(); ++y) {
        sums.fill(0);
        const int firstRow = y * factor;
        const int rows = qMin(factor, height - firstRow);
        for (int row = firstRow; row < firstRow + rows; ++row) {
            // One row, converted alone: the only copy of the picture's pixels.
            const QImage line = QImage(picture.constScanLine(row), width, 1, picture.bytesPerLine(), picture.format())
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const auto *pixels = reinterpret_cast<const QRgb *>(line.constBits());
            for (int x = 0; x < width; ++x) {
                quint64 *sum = sums.data() + (x / factor) * 4;
                sum[0] += qAlpha(pixels[x]);
                sum[1] += qRed(pixels[x]);
                sum[2] += qGreen(pixels[x]);
                sum[3] += qBlue(pixels[x]);
            }
        }
        auto *out = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < plan.averaged.width(); ++x) {
            const quint64 count = quint64(rows) * quint64(qMin(factor, width - x * factor));
            const quint64 *sum = sums.constData() + x * 4;
            const auto mean = [count](quint64 value) { return int((value + count / 2) / count); };
            out[x] = qRgba(mean(sum[1]), mean(sum[2]), mean(sum[3]), mean(sum[0]));
        }
    }
    return result;
}

} // namespace

QImage ThumbnailScaler::scale(const uchar *bits, const QSize &size, int bytesPerLine, QImage::Format format, int edge)
{
    if (!bits || size.isEmpty() || edge <= 0)
        return QImage();
    // Laid over the texture's pixels, not copied.
    const QImage picture(bits, size.width(), size.height(), bytesPerLine, format);
    const Plan plan(size, edge);
    if (!plan.averages())
        return size.height() > size.width() ? picture.scaledToHeight(edge, Qt::SmoothTransformation)
                                            : picture.scaledToWidth(edge, Qt::SmoothTransformation);
    const QImage tile = averaged(picture, plan).scaled(plan.tile, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture.hasAlphaChannel() ? tile : tile.convertToFormat(QImage::Format_RGB32);
}

qint64 ThumbnailScaler::workingBytes(const QSize &size, int edge)
{
    if (size.isEmpty() || edge <= 0)
        return 0;
    const Plan plan(size, edge);
    // Smooth scaling converts the picture whole, and the tile is made besides.
    if (!plan.averages())
        return pixelBytes(size) + pixelBytes(plan.tile) * 2;
    // A converted row, the sums of an averaged row, the averaged picture,
    // the tile and its conversion.
    return qint64(size.width()) * 4 + plan.averaged.width() * SumBytes + pixelBytes(plan.averaged)
        + pixelBytes(plan.tile) * 2;
}

qint64 ThumbnailScaler::workingBytes(const QSize &size)
{
    return workingBytes(size, App::textureThumbnailSize());
}
