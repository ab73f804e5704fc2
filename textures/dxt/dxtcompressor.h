#ifndef DXTCOMPRESSOR_H
#define DXTCOMPRESSOR_H

#include <QThreadPool>
#include <QtGlobal>

#include <functional>

// S3TC block compression of whole pictures for DXT video files, on libsquish.
// The flags stored in a file are the file format's own constants (kind 1 DXT1,
// 2 DXT3, 4 DXT5; colour fit 0x08 cluster, 0x10 range, 0x100 iterative
// cluster; 0x20/0x40 perceptual/uniform metric, 0x80 weight by alpha);
// squishSettings is the one place that turns them into libsquish's.
// Pictures are compressed in bands of block rows on a pool of threads; every
// block depends on its own pixels alone, so any thread count gives the same
// bytes.
class DxtCompressor
{
public:
    enum class Kind
    {
        Dxt1,
        Dxt3,
        Dxt5
    };

    // What libsquish is called with for a file's flags.
    struct SquishSettings
    {
        int flags;
        float *metric;
    };

    // The first kind bit present in the flags; DXT1 without one, as
    // libsquish compresses such frames.
    static Kind kind(int fileFlags);
    static SquishSettings squishSettings(int fileFlags);
    // Bytes of one 4 x 4 block, and of a picture of whole blocks.
    static int blockBytes(int fileFlags);
    static qint64 frameBytes(int paddedWidth, int paddedHeight, int fileFlags);
    // The RGBA pixels of a picture of whole blocks, rows top to bottom.
    static void decompress(const uchar *blocks, int paddedWidth, int paddedHeight, int fileFlags, uchar *rgba);

    // Compresses on the calling thread and threads - 1 more.
    DxtCompressor(int fileFlags, int threads);
    ~DxtCompressor();

    // rgba holds paddedWidth x paddedHeight pixels (both multiples of 4);
    // blocks receives frameBytes of them.
    void compress(const uchar *rgba, int paddedWidth, int paddedHeight, uchar *blocks);
    // The rows of blocks from firstRow on, on the calling thread alone, from
    // and into the whole picture's buffers; any thread may compress a band of
    // a picture while others compress the rest. With `stop`, asked between
    // blocks, a stop leaves the band unfinished (false), so that a stop waits
    // for one block, not a band, on a thread the machine gives little time.
    bool compressRows(const uchar *rgba, int paddedWidth, int firstRow, int rowCount, uchar *blocks,
                      const std::function<bool()> &stop = {}) const;

private:
    SquishSettings mSquish;
    int mBlockBytes;
    int mThreads;
    QThreadPool mPool;
};

#endif // DXTCOMPRESSOR_H
