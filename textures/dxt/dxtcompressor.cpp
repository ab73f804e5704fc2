/*
 * Turns the flag word stored in a DXT video file into libsquish settings and block sizes, and
 * compresses or decompresses whole pictures of 4 × 4 blocks. Decompression runs block by block on
 * the calling thread. Compression splits the block rows into bands that the calling thread and
 * pool helpers take one at a time from a shared atomic counter. compress waits for the pool before
 * it returns, because the workers use its stack variables by reference.
 */
#include "dxtcompressor.h"

#include <squish.h>

#include <atomic>
#include <cstring>

namespace {

// The file format's flag values (libsquish's before version 1.13).
enum FileFlag
{
    FileDxt1 = 0x01,
    FileDxt3 = 0x02,
    FileDxt5 = 0x04,
    FileClusterFit = 0x08,
    FileRangeFit = 0x10,
    FileUniformMetric = 0x40,
    FileWeightByAlpha = 0x80,
    FileIterativeClusterFit = 0x100
};

// The perceptual colour metric, which those versions used unless told to
// weigh the channels alike.
float perceptualMetric[3] = {0.2126f, 0.7152f, 0.0722f};

// Bands per thread: enough that a thread finishing early picks up more work.
const int bandsPerThread = 4;

} // namespace

DxtCompressor::Kind DxtCompressor::kind(int fileFlags)
{
    // The bits are tested in this order, so flags with both the DXT3 and DXT5 bits, 0x06, give
    // DXT3.
    if (fileFlags & FileDxt1)
        return Kind::Dxt1;
    if (fileFlags & FileDxt3)
        return Kind::Dxt3;
    if (fileFlags & FileDxt5)
        return Kind::Dxt5;
    return Kind::Dxt1;
}

DxtCompressor::SquishSettings DxtCompressor::squishSettings(int fileFlags)
{
    static const int kinds[] = {squish::kDxt1, squish::kDxt3, squish::kDxt5};
    // Indexes by the enum's value, so the order of kinds here must match the order of Kind's
    // members.
    int flags = kinds[int(kind(fileFlags))];
    if (fileFlags & FileClusterFit)
        flags |= squish::kColourClusterFit;
    if (fileFlags & FileRangeFit)
        flags |= squish::kColourRangeFit;
    if (fileFlags & FileIterativeClusterFit)
        flags |= squish::kColourIterativeClusterFit;
    if (fileFlags & FileWeightByAlpha)
        flags |= squish::kWeightColourByAlpha;
    // With the uniform bit set, no metric is passed and libsquish weighs the channels alike;
    // otherwise it gets the perceptual weights.
    return {flags, (fileFlags & FileUniformMetric) ? nullptr : perceptualMetric};
}

int DxtCompressor::blockBytes(int fileFlags)
{
    // DXT1 stores a 4 × 4 block in 8 bytes; DXT3 and DXT5 add 8 bytes of alpha.
    return kind(fileFlags) == Kind::Dxt1 ? 8 : 16;
}

qint64 DxtCompressor::frameBytes(int paddedWidth, int paddedHeight, int fileFlags)
{
    // For a 640 × 480 DXT5 picture, 160 × 120 blocks of 16 bytes give 307200 bytes; as DXT1 it
    // would be 153600.
    return qint64(paddedWidth / 4) * (paddedHeight / 4) * blockBytes(fileFlags);
}

void DxtCompressor::decompress(const uchar *blocks, int paddedWidth, int paddedHeight, int fileFlags, uchar *rgba)
{
    // Block by block on this thread: libsquish's DecompressImage starts
    // OpenMP threads, which cost more than a thumbnail's work.
    const int flags = squishSettings(fileFlags).flags;
    const int bytes = blockBytes(fileFlags);
    const qint64 stride = qint64(paddedWidth) * 4;
    uchar pixels[16 * 4];
    for (int row = 0; row < paddedHeight / 4; ++row) {
        for (int column = 0; column < paddedWidth / 4; ++column, blocks += bytes) {
            squish::Decompress(pixels, blocks, flags);
            // Each decoded block is four rows of 16 bytes (four RGBA pixels). At a padded width of
            // 64, the stride is 256, so block row 1, column 2 lands at 1 × 4 × 256 + 2 × 16 =
            // 1056.
            uchar *out = rgba + qint64(row) * 4 * stride + column * 16;
            for (int y = 0; y < 4; ++y)
                std::memcpy(out + y * stride, pixels + y * 16, 16);
        }
    }
}

DxtCompressor::DxtCompressor(int fileFlags, int threads)
    : mSquish(squishSettings(fileFlags))
    , mBlockBytes(blockBytes(fileFlags))
    , mThreads(qMax(1, threads))
{
    // The calling thread also compresses, so the pool gets one thread fewer, but at least one.
    mPool.setMaxThreadCount(qMax(1, mThreads - 1));
}

DxtCompressor::~DxtCompressor()
{
    // Waits for any pool task still running before mPool is destroyed.
    mPool.waitForDone();
}

void DxtCompressor::compress(const uchar *rgba, int paddedWidth, int paddedHeight, uchar *blocks)
{
    const int blockRows = paddedHeight / 4;
    if (mThreads == 1) {
        compressRows(rgba, paddedWidth, 0, blockRows, blocks);
        return;
    }
    // About four bands per thread. For 720 rows (180 block rows) on 4 threads, 180 / 16 gives 11
    // rows a band, so there are 17 bands and the last one holds 180 − 176 = 4 rows.
    const int bandRows = qMax(1, blockRows / (mThreads * bandsPerThread));
    const int bands = (blockRows + bandRows - 1) / bandRows;
    std::atomic<int> nextBand(0);
    const auto work = [&] {
        // Each fetch-add hands out a band number exactly once, so no two threads compress the same
        // band, and a thread that finishes early takes the next one.
        for (int band = nextBand++; band < bands; band = nextBand++) {
            const int first = band * bandRows;
            compressRows(rgba, paddedWidth, first, qMin(bandRows, blockRows - first), blocks);
        }
    };
    // No more helpers are started than there are bands beyond the one the calling thread takes.
    for (int helper = 1; helper < qMin(mThreads, bands); ++helper)
        mPool.start(work);
    work();
    // The workers capture rgba, blocks and nextBand by reference, so this function must not return
    // before every one has finished.
    mPool.waitForDone();
}

bool DxtCompressor::compressRows(const uchar *rgba, int paddedWidth, int firstRow, int rowCount, uchar *blocks,
                                 const std::function<bool()> &stop) const
{
    const int blocksWide = paddedWidth / 4;
    const qint64 stride = qint64(paddedWidth) * 4;
    uchar pixels[16 * 4];
    for (int row = firstRow; row < firstRow + rowCount; ++row) {
        // Each block row writes its own range of the output, so bands on different threads never
        // write the same bytes.
        uchar *out = blocks + qint64(row) * blocksWide * mBlockBytes;
        for (int column = 0; column < blocksWide; ++column, out += mBlockBytes) {
            // Checked before each block, so a stop costs at most one block's work and leaves
            // earlier blocks of the band written.
            if (stop && stop())
                return false;
            const uchar *in = rgba + qint64(row) * 4 * stride + column * 16;
            for (int y = 0; y < 4; ++y)
                std::memcpy(pixels + y * 16, in + y * stride, 16);
            squish::Compress(pixels, out, mSquish.flags, mSquish.metric);
        }
    }
    return true;
}
