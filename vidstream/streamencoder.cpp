/*
 * Implements the part every sender shares. setDestAddress and setDestFormat record the caller's
 * request under mMutex and raise change flags for the transport. configure builds the conversion
 * path: an ImageScaler when the Formats differ and a compressor when asked; it sets mReady only
 * when such a path exists. encode, under the same lock, passes the pixels through scaler then
 * compressor into buffers of its own and hands the last result to the transport's send(), which
 * reads the change flags and builds the header with frameHeader().
 */
#include "streamencoder.h"

#include "frames/streamformat.h"
#include "streamlog.h"

#include <boost/thread/lock_guard.hpp>

#include <new>

StreamEncoder::StreamEncoder(const Format &source)
    : mSourceFormat(source)
    , mSourceByteSize(isFrameFormat(source) ? uint32_t(frameByteSize(source)) : 0)
{
    // Configuring with the source Format and no compression sets mReady whenever the source has a
    // frame size, so encode works before any setDestFormat, with no scaler since the two Formats
    // match.
    configure(source, 0, 100);
}

StreamEncoder::~StreamEncoder() = default;

void StreamEncoder::setDestAddress(const char *host, uint16_t port)
{
    // A null host is kept as an empty string, so two calls with null compare equal below.
    const std::string text = host ? host : "";
    boost::lock_guard<boost::mutex> lock(mMutex);
    // Only a real change raises mAddressChanged, so repeating a call does not make the transport
    // re-open its channel.
    if (text == mHost && port == mPort)
        return;
    mHost = text;
    mPort = port;
    mAddressSet = true;
    mAddressChanged = true;
}

void StreamEncoder::setDestFormat(const Format &dest, int compress, uint16_t quality)
{
    boost::lock_guard<boost::mutex> lock(mMutex);
    // Only on or off travels in the header's one byte, so keep only that.
    const int normalised = compress != 0 ? 1 : 0;
    // An unchanged request returns before configure, so the scaler, the buffers and the
    // transport's state survive repeated calls.
    if (dest == mDestFormat && normalised == mCompress && quality == mQuality)
        return;
    configure(dest, normalised, quality);
}

void StreamEncoder::configure(const Format &dest, int compress, uint16_t quality)
{
    // The old path goes first, so every early return below leaves mReady false and no scaler;
    // mFormatChanged is raised even when the new Format is refused.
    mScaler.reset();
    mReady = false;
    mScaledBuffer.clear();
    mCompressedBuffer.clear();
    mDestFormat = dest;
    mDestByteSize = isFrameFormat(dest) ? uint32_t(frameByteSize(dest)) : 0;
    mCompress = compress;
    mQuality = quality;
    mFormatSet = true;
    mFormatChanged = true;

    try {
        if (mSourceByteSize == 0 || mDestByteSize == 0) {
            logWarning(boost::format("encoder refuses the format %1%x%2% code %3% to %4%x%5% code %6%: "
                                     "no frame of that size")
                       % mSourceFormat.width % mSourceFormat.height % mSourceFormat.format % dest.width % dest.height
                       % dest.format);
            mCompressor.reset();
            return;
        }
        if (mSourceFormat != dest) {
            if (!ImageScaler::canConvert(mSourceFormat, dest)) {
                logWarning(boost::format("encoder cannot convert format code %1% to %2%; frames are dropped")
                           % mSourceFormat.format % dest.format);
                mCompressor.reset();
                return;
            }
            mScaler = std::make_unique<ImageScaler>(mSourceFormat, dest);
        }
        mReady = true;

        // mReady is already set: when makeCompressor gives null, frames still go raw with no
        // compressed buffer, though the header's compressed byte stays 1.
        if (compress) {
            mCompressor = makeCompressor(dest, quality);
            // The compressed buffer gets the raw destination size, and compress() reports how many
            // of its bytes it used.
            if (mCompressor)
                mCompressedBuffer.resize(mDestByteSize);
        } else {
            mCompressor.reset();
        }
    } catch (const std::bad_alloc &) {
        logWarning(boost::format("encoder out of memory for %1%x%2% frames") % dest.width % dest.height);
        mScaler.reset();
        mCompressor.reset();
        mCompressedBuffer.clear();
        mReady = false;
    }
}

void StreamEncoder::encode(const void *pixels)
{
    boost::lock_guard<boost::mutex> lock(mMutex);
    // A frame dropped here never reaches send(), so the transport's frame counter does not advance
    // for it.
    if (!mReady || !pixels)
        return;
    const void *data = pixels;
    // length follows the bytes at data: the source size, then the scaler's output size, then the
    // length the compressor reports.
    uint32_t length = mSourceByteSize;
    if (mScaler) {
        length = mScaler->outputByteSize();
        mScaledBuffer.resize(length);
        mScaler->convertAndScale(data, mScaledBuffer.data());
        data = mScaledBuffer.data();
    }
    if (mCompressor) {
        length = mCompressor->compress(data, mCompressedBuffer.data());
        data = mCompressedBuffer.data();
    }
    send(data, length);
}

// It reads mFrameCounter, mCompress and mDestFormat as they are now; called within send(), where
// mMutex is held, it matches the payload just built.
FrameHeader StreamEncoder::frameHeader(uint32_t frameSize) const
{
    FrameHeader header;
    header.frameCounter = mFrameCounter;
    header.compressed = uint8_t(mCompress);
    header.setStreamFormat(mDestFormat);
    header.frameSize = frameSize;
    return header;
}
