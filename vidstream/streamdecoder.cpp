#include "streamdecoder.h"

#include "frames/framelimits.h"
#include "frames/streamformat.h"
#include "streamlog.h"

#include <boost/thread/lock_guard.hpp>

#include <new>

StreamDecoder::StreamDecoder(const Format &output)
    : mOutputFormat(output)
    , mOutputByteSize(isFrameFormat(output) ? uint32_t(frameByteSize(output)) : 0)
    , mOutputBuffer(mOutputByteSize)
    , mCompressedFrameSize(mOutputByteSize)
{
}

StreamDecoder::~StreamDecoder() = default;

void StreamDecoder::setSourceAddress(uint16_t port)
{
    if (port == mPort)
        return;
    boost::lock_guard<boost::mutex> lock(mMutex);
    mPort = port;
    mAccepted = false;
    mPortSet = true;
    mPortChanged = true;
}

void StreamDecoder::setAdaptiveBuffer(bool adaptive)
{
    mAdaptive = adaptive;
}

bool StreamDecoder::isAcceptedStream(const Format &format, int compressed) const
{
    return mAccepted && format == mReceivedFormat && compressed == mStreamCompressed;
}

void StreamDecoder::updateFormat(const Format &format, int compressed)
{
    boost::lock_guard<boost::mutex> lock(mMutex);
    const bool wasRefused = !mAccepted && format == mReceivedFormat && compressed == mStreamCompressed;
    mReceivedFormat = format;
    mStreamCompressed = compressed;
    mAccepted = false;
    mDropReported = false;
    mDecompressor.reset();
    mScaler.reset();
    // The memory of a larger stream goes back.
    std::vector<uint8_t>().swap(mDecompressBuffer);
    try {
        mAccepted = acceptStream(compressed);
    } catch (const std::bad_alloc &) {
        mDecompressor.reset();
        mScaler.reset();
    }
    // A refused stream comes back with every frame; say so once.
    if (!mAccepted && !wasRefused)
        logWarning(boost::format("decoder refuses the stream %1%x%2% format %3%%4% for output %5%x%6% "
                                 "format %7%; its frames are dropped")
                   % format.width % format.height % format.format % (compressed ? " compressed" : "")
                   % mOutputFormat.width % mOutputFormat.height % mOutputFormat.format);
}

bool StreamDecoder::acceptStream(int compressed)
{
    // A frame larger than any transport carries is a header's claim, not a stream.
    if (!isFrameFormat(mReceivedFormat) || frameByteSize(mReceivedFormat) > maxTransportFrameSize)
        return false;
    mReceivedByteSize = uint32_t(frameByteSize(mReceivedFormat));
    // Compressed streams may still carry raw frames, so no decompressor is
    // not a refusal: such frames are told apart by their size. Its buffer
    // comes with the first JPEG of the stream's size.
    if (compressed)
        mDecompressor = makeDecompressor(mReceivedFormat);
    if (mAdaptive || mReceivedFormat == mOutputFormat)
        return true;
    if (mOutputByteSize == 0 || !ImageScaler::canConvert(mReceivedFormat, mOutputFormat))
        return false;
    mScaler = std::make_unique<ImageScaler>(mReceivedFormat, mOutputFormat);
    mOutputBuffer.resize(mScaler->outputByteSize());
    return true;
}

const void *StreamDecoder::lockReadBuffer(int timeout)
{
    uint32_t size = 0;
    const uint8_t *data = acquireReadBuffer(timeout, &size);
    if (!data)
        return nullptr;
    mCompressedFrameSize = size;
    mLocked = true;

    boost::lock_guard<boost::mutex> lock(mMutex);
    if (!mAccepted)
        return dropFrame("no stream is accepted");
    // A compressed stream sends a frame raw when its JPEG would not be
    // smaller, so a payload of the raw size is raw; any other must decode.
    if (size != mReceivedByteSize) {
        if (!mStreamCompressed)
            return dropFrame("its size does not match the stream's format");
        if (!decodeJpeg(data, size))
            return dropFrame("its JPEG does not decode to the stream's format");
        mLocked = false;
        data = mDecompressBuffer.data();
    }
    if (mScaler) {
        mScaler->convertAndScale(data, mOutputBuffer.data());
        mLocked = false;
        data = mOutputBuffer.data();
    }
    // The frame was copied into a buffer of ours: the transport gets its own back.
    if (!mLocked)
        releaseReadBuffer();
    return data;
}

bool StreamDecoder::decodeJpeg(const uint8_t *jpeg, uint32_t size)
{
    if (!mDecompressor)
        return false;
    // The buffer comes with the stream's first JPEG of its size; decompress()
    // reads every header itself, so later frames are not read twice.
    if (mDecompressBuffer.size() != mReceivedByteSize) {
        if (!mDecompressor->isPictureOfFormat(jpeg, size))
            return false;
        try {
            mDecompressBuffer.resize(mReceivedByteSize);
        } catch (const std::bad_alloc &) {
            return false;
        }
    }
    return mDecompressor->decompress(jpeg, size, mDecompressBuffer.data());
}

const uint8_t *StreamDecoder::dropFrame(const char *reason)
{
    if (!mDropReported) {
        logWarning(boost::format("decoder drops a frame of %1% bytes: %2%") % mCompressedFrameSize % reason);
        mDropReported = true;
    }
    mLocked = false;
    releaseReadBuffer();
    return nullptr;
}

void StreamDecoder::unlockReadBuffer()
{
    if (!mLocked)
        return;
    releaseReadBuffer();
    mLocked = false;
}

uint16_t StreamDecoder::recvWidth() const
{
    return mAccepted ? mReceivedFormat.width : 0;
}

uint16_t StreamDecoder::recvHeight() const
{
    return mAccepted ? mReceivedFormat.height : 0;
}

uint8_t StreamDecoder::recvDepth() const
{
    return mAccepted ? uint8_t(mReceivedFormat.format) : 0;
}

uint8_t StreamDecoder::recvOrientation() const
{
    return mAccepted ? uint8_t(mReceivedFormat.orientation) : 0;
}

uint8_t StreamDecoder::frameNumber() const
{
    return mFrameNumber;
}

uint32_t StreamDecoder::compressedFrameSize() const
{
    return mCompressedFrameSize;
}
