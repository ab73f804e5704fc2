/*
 * Converts between RGB565, RGB and RGBX through little-endian 32-bit working pixels, with red in
 * the lowest byte and the fourth byte forced to 255. convertAndScale expands the source into
 * mSourcePixels, or reads aligned RGBX in place. It then lets scaleImage resample into
 * mScaledPixels, or straight into aligned RGBX output, and finally packs the result into the
 * destination layout. scaleImage uses a plain copy at equal sizes, exact 2 x 2 averaging at half
 * size, bilinear filtering when both sides grow and area averaging otherwise. The two vectors
 * persist between calls, so frames of one size reuse their memory.
 */
#include "imagescaler.h"

#include "streamformat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Working pixels are handled as 32-bit words whose lowest byte is red.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "working pixels assume little-endian words");

namespace {

constexpr uint32_t fourthByte = 0xFF000000u;

uint32_t channel(uint32_t pixel, int index)
{
    // Index 0 is red, 1 green, 2 blue and 3 the fourth byte, per the asserted little-endian
    // layout.
    return (pixel >> (8 * index)) & 255;
}

bool isConvertible(const Format &format)
{
    // Format codes up to RGBX, which canConvert's contract names as RGB565, RGB and RGBX, with
    // pixels and a frame that fits 32 bits.
    return format.format <= DVX_FORMAT_RGBX && isFrameFormat(format);
}

bool isWordAligned(const void *pointer)
{
    // Frames are read or written as uint32_t words only when this holds; otherwise they go through
    // the vectors.
    return reinterpret_cast<uintptr_t>(pointer) % alignof(uint32_t) == 0;
}

// At equal sizes area averaging gives each pixel back unchanged, with the
// fourth byte 255; this is that result without the sums.
void copyImage(const uint32_t *src, uint32_t *dst, int width, int height, const bool *cancel)
{
    for (int y = 0; y < height; ++y) {
        const uint32_t *in = src + size_t(y) * width;
        uint32_t *out = dst + size_t(y) * width;
        for (int x = 0; x < width; ++x)
            out[x] = in[x] | fourthByte;
        if (cancel && *cancel)
            return;
    }
}

// Mean of each 2 x 2 block; the remainder of each sum carries into the next
// pixel instead of rounding. Red and blue share one add in 16-bit lanes. The
// fourth byte is 255, as on every other path.
void halveImage(const uint32_t *src, int srcWidth, uint32_t *dst, int dstWidth, int dstHeight, const bool *cancel)
{
    // The carries are declared outside both loops, so remainders also pass from one row's last
    // pixel to the next row's first.
    uint32_t carryRedBlue = 0;
    uint32_t carryGreen = 0;
    for (int y = 0; y < dstHeight; ++y) {
        const uint32_t *top = src + size_t(2 * y) * srcWidth;
        const uint32_t *bottom = top + srcWidth;
        uint32_t *out = dst + size_t(y) * dstWidth;
        for (int x = 0; x < dstWidth; ++x) {
            const uint32_t a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
            // Each 16-bit lane holds at most 4 x 255 + 3 = 1023, so red never spills into blue.
            const uint32_t redBlue =
                (a & 0x00FF00FFu) + (b & 0x00FF00FFu) + (c & 0x00FF00FFu) + (d & 0x00FF00FFu) + carryRedBlue;
            const uint32_t green =
                ((a >> 8) & 255) + ((b >> 8) & 255) + ((c >> 8) & 255) + ((d >> 8) & 255) + carryGreen;
            // The shift by 2 divides each lane by four, and the mask drops the two blue bits that
            // slide into the red lane's top. Example: reds 10, 11, 12 and 13 sum to 46, giving 11
            // and carrying 2.
            out[x] = ((redBlue >> 2) & 0x00FF00FFu) | ((green >> 2) << 8) | fourthByte;
            carryRedBlue = redBlue & 0x00030003u;
            carryGreen = green & 3;
        }
        if (cancel && *cancel)
            return;
    }
}

// Source position and fraction of each output column or row in 8-bit fixed
// point. A one-pixel source keeps both neighbours on its only pixel.
struct BilinearTap
{
    int first;
    int second;
    uint32_t fraction;
};

std::vector<BilinearTap> bilinearTaps(int srcSize, int dstSize)
{
    // step is source pixels per output pixel, in units of 1/256.
    const float step = float(srcSize * 256) / float(dstSize);
    // (srcSize - 1) x 256 - 1 keeps first below the last pixel so its neighbour exists. With
    // srcSize 4 and dstSize 8, step is 128, and i 6 gives 768, clamped to 767: first 2, second 3,
    // fraction 255. A one-pixel source gives -1, which max turns into 0.
    const int last = srcSize * 256 - 257;
    std::vector<BilinearTap> taps(static_cast<size_t>(dstSize));
    for (int i = 0; i < dstSize; ++i) {
        const int position = std::max(0, std::min(int(float(i) * step), last));
        const int first = position >> 8;
        taps[size_t(i)] = {first, std::min(first + 1, srcSize - 1), uint32_t(position & 255)};
    }
    return taps;
}

void enlargeBilinear(const uint32_t *src, int srcWidth, int srcHeight, uint32_t *dst, int dstWidth, int dstHeight,
                     const bool *cancel)
{
    const std::vector<BilinearTap> columns = bilinearTaps(srcWidth, dstWidth);
    const std::vector<BilinearTap> rows = bilinearTaps(srcHeight, dstHeight);
    for (int j = 0; j < dstHeight; ++j) {
        const BilinearTap &row = rows[size_t(j)];
        const uint32_t *upper = src + size_t(row.first) * srcWidth;
        const uint32_t *lower = src + size_t(row.second) * srcWidth;
        const uint32_t fy = row.fraction;
        uint32_t *out = dst + size_t(j) * dstWidth;
        for (int i = 0; i < dstWidth; ++i) {
            const BilinearTap &column = columns[size_t(i)];
            const uint32_t fx = column.fraction;
            // The four weights sum to 65536, so the sum shifted right by 16 is the blend; four
            // samples of 255 sum to 255 x 65536, which fits 32 bits.
            const uint32_t w00 = (256 - fx) * (256 - fy), w01 = fx * (256 - fy);
            const uint32_t w10 = (256 - fx) * fy, w11 = fx * fy;
            const uint32_t p00 = upper[column.first], p01 = upper[column.second];
            const uint32_t p10 = lower[column.first], p11 = lower[column.second];
            uint32_t pixel = fourthByte;
            // Only red, green and blue are blended; the fourth byte stays 255 from the starting
            // value.
            for (int k = 0; k < 3; ++k) {
                const uint32_t sum =
                    w00 * channel(p00, k) + w01 * channel(p01, k) + w10 * channel(p10, k) + w11 * channel(p11, k);
                // The shift truncates, so blends round down.
                pixel |= (sum >> 16) << (8 * k);
            }
            out[i] = pixel;
        }
        if (cancel && *cancel)
            return;
    }
}

// The source columns (or rows) one output column covers, with the weights of
// its first and last; the ones between weigh 256.
struct AreaSpan
{
    int first;
    int last;
    uint32_t firstWeight;
    uint32_t lastWeight;

    uint32_t weight(int index) const
    {
        // A span inside one source pixel weighs it fully whatever its edge fractions, since
        // scaleArea divides by the summed weights anyway.
        if (first == last)
            return 256;
        if (index == first)
            return firstWeight;
        if (index == last)
            return lastWeight;
        return 256;
    }
};

std::vector<AreaSpan> areaSpans(int srcSize, int dstSize)
{
    const float step = float(srcSize * 256) / float(dstSize);
    // srcSize x 256 - 1 keeps last inside the source.
    const int limit = srcSize * 256 - 1;
    std::vector<AreaSpan> spans(static_cast<size_t>(dstSize));
    for (int i = 0; i < dstSize; ++i) {
        int x0 = int(float(i) * step);
        // When enlarging, each output pixel covers one source pixel's width from x0. With srcSize
        // 2 and dstSize 4, step is 128: i 0 covers 0 to 256, so first is 0 and last is 1, with
        // weights 256 and 0. i 3 covers 384 to 640, cut to 511, so first and last are both 1.
        int x1 = srcSize < dstSize ? x0 + 256 : int(float(i + 1) * step);
        x1 = std::min(x1, limit);
        x0 = std::min(x0, x1); // float rounding must not leave an empty span
        // With srcSize 4 and dstSize 3, step is about 341: i 0 covers 0 to 341, weighing pixel 0
        // at 256 and pixel 1 at 85.
        spans[size_t(i)] = {x0 >> 8, x1 >> 8, uint32_t(256 - (x0 & 255)), uint32_t(x1 & 255)};
    }
    return spans;
}

void scaleArea(const uint32_t *src, int srcWidth, int srcHeight, uint32_t *dst, int dstWidth, int dstHeight,
               const bool *cancel)
{
    const std::vector<AreaSpan> columns = areaSpans(srcWidth, dstWidth);
    const std::vector<AreaSpan> rows = areaSpans(srcHeight, dstHeight);

    // Weights shrink by this shift so that the 32-bit sums cannot overflow.
    const float load = (float(srcHeight) / float(dstHeight) + 1.0f) * (float(srcWidth) / float(dstWidth) + 1.0f)
        * 16777216.0f / 4294967040.0f;
    // load is the largest span sum over the 32-bit range: (ratio + 1) squared pixels at a weight
    // of 2^16 and up to 2^8 per channel. Shrinking 32 times each way gives 33 x 33 x 2^24 / (2^32
    // - 256), about 4.25, so shift is 3. At the cap of 15 a full weight of 65536 still counts 2.
    const int shift = load <= 1.0f ? 0 : std::min(15, int(std::ceil(std::log2(load))));

    for (int j = 0; j < dstHeight; ++j) {
        const AreaSpan &row = rows[size_t(j)];
        uint32_t *out = dst + size_t(j) * dstWidth;
        for (int i = 0; i < dstWidth; ++i) {
            const AreaSpan &column = columns[size_t(i)];
            uint32_t sums[3] = {0, 0, 0};
            uint32_t weights = 0;
            for (int y = row.first; y <= row.last; ++y) {
                const uint32_t rowWeight = row.weight(y);
                const uint32_t *line = src + size_t(y) * srcWidth;
                for (int x = column.first; x <= column.last; ++x) {
                    const uint32_t weight = (column.weight(x) * rowWeight) >> shift;
                    const uint32_t pixel = line[x];
                    sums[0] += weight * channel(pixel, 0);
                    sums[1] += weight * channel(pixel, 1);
                    sums[2] += weight * channel(pixel, 2);
                    weights += weight;
                }
            }
            if (weights == 0) {
                // Every weight shifted away: take the span's first pixel.
                out[i] = src[size_t(row.first) * srcWidth + column.first] | fourthByte;
                continue;
            }
            // Each channel is its weighted mean, truncated.
            out[i] = (sums[0] / weights) | ((sums[1] / weights) << 8) | ((sums[2] / weights) << 16) | fourthByte;
        }
        if (cancel && *cancel)
            return;
    }
}

} // namespace

void scaleImage(const uint32_t *src, int srcWidth, int srcHeight, uint32_t *dst, int dstWidth, int dstHeight,
                const bool *cancel)
{
    // The first match wins. A 4 x 4 source scaled to 2 x 2 is halved exactly, and 4 x 4 to 8 x 8
    // is bilinear. 4 x 4 to 8 x 2, growing on one side only, falls to area averaging.
    if (srcWidth == dstWidth && srcHeight == dstHeight)
        copyImage(src, dst, dstWidth, dstHeight, cancel);
    else if (srcWidth == 2 * dstWidth && srcHeight == 2 * dstHeight)
        halveImage(src, srcWidth, dst, dstWidth, dstHeight, cancel);
    else if (srcWidth < dstWidth && srcHeight < dstHeight)
        enlargeBilinear(src, srcWidth, srcHeight, dst, dstWidth, dstHeight, cancel);
    else
        scaleArea(src, srcWidth, srcHeight, dst, dstWidth, dstHeight, cancel);
}

bool ImageScaler::canConvert(const Format &source, const Format &dest)
{
    return isConvertible(source) && isConvertible(dest);
}

ImageScaler::ImageScaler(const Format &source, const Format &dest)
    : mSource(source)
    , mDest(dest)
{
}

uint32_t ImageScaler::outputByteSize() const
{
    return uint32_t(frameByteSize(mDest));
}

void ImageScaler::convertAndScale(const void *src, void *dst)
{
    // Widened to size_t before multiplying, so large frames do not overflow int arithmetic.
    const size_t sourcePixels = size_t(mSource.width) * mSource.height;
    const size_t destPixels = size_t(mDest.width) * mDest.height;
    const uint8_t *in = static_cast<const uint8_t *>(src);
    uint8_t *out = static_cast<uint8_t *>(dst);

    // Expand the source to working pixels; aligned RGBX serves directly.
    const uint32_t *working;
    // Aligned RGBX is read in place; whatever its fourth byte holds, every scaling path overwrites
    // it with 255.
    if (mSource.format == DVX_FORMAT_RGBX && isWordAligned(src)) {
        working = static_cast<const uint32_t *>(src);
    } else {
        mSourcePixels.resize(sourcePixels);
        uint32_t *expanded = mSourcePixels.data();
        if (mSource.format == DVX_FORMAT_RGBX) {
            // Unaligned RGBX is copied as is, since memcpy has no alignment requirement.
            std::memcpy(expanded, in, sourcePixels * 4);
        } else if (mSource.format == DVX_FORMAT_RGB) {
            for (size_t p = 0; p < sourcePixels; ++p, in += 3)
                expanded[p] = in[0] | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16) | fourthByte;
        } else {
            // Any code other than RGBX and RGB is read as RGB565, which holds because the pair
            // passed canConvert.
            for (size_t p = 0; p < sourcePixels; ++p, in += 2) {
                // Each RGB565 pixel is a little-endian 16-bit word, with red in the top five bits,
                // green in the middle six and blue in the low five.
                const uint32_t d = in[0] | (uint32_t(in[1]) << 8);
                // The multiply, add and shift stretch 5 bits to 8: 31 gives (31 x 527 + 23) >> 6 =
                // 255 and 0 gives 0. Green does the same for 6 bits, with 63 giving 255.
                const uint32_t red = ((d >> 11) * 527 + 23) >> 6;
                const uint32_t green = (((d >> 5) & 63) * 259 + 33) >> 6;
                const uint32_t blue = ((d & 31) * 527 + 23) >> 6;
                expanded[p] = red | (green << 8) | (blue << 16) | fourthByte;
            }
        }
        working = expanded;
    }

    // Aligned RGBX output is scaled straight into dst and needs no packing.
    const bool direct = mDest.format == DVX_FORMAT_RGBX && isWordAligned(dst);
    if (!direct)
        mScaledPixels.resize(destPixels);
    uint32_t *scaled = direct ? static_cast<uint32_t *>(dst) : mScaledPixels.data();
    scaleImage(working, mSource.width, mSource.height, scaled, mDest.width, mDest.height, nullptr);

    // Pack for the destination.
    if (mDest.format == DVX_FORMAT_RGBX) {
        if (!direct)
            std::memcpy(out, scaled, destPixels * 4);
    } else if (mDest.format == DVX_FORMAT_RGB) {
        for (size_t p = 0; p < destPixels; ++p, out += 3) {
            const uint32_t pixel = scaled[p];
            out[0] = uint8_t(pixel);
            out[1] = uint8_t(pixel >> 8);
            out[2] = uint8_t(pixel >> 16);
        }
    } else {
        for (size_t p = 0; p < destPixels; ++p, out += 2) {
            const uint32_t pixel = scaled[p];
            // Packing keeps the top bits of each channel: a red of 255 becomes 31 and lands at bit
            // 11.
            const uint32_t word =
                ((channel(pixel, 0) >> 3) << 11) | ((channel(pixel, 1) >> 2) << 5) | (channel(pixel, 2) >> 3);
            out[0] = uint8_t(word);
            out[1] = uint8_t(word >> 8);
        }
    }
}
