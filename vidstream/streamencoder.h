#pragma once

#include "dvxvidstreamlib2.h"
#include "frames/frameheader.h"
#include "frames/imagecompression.h"
#include "frames/imagescaler.h"

#include <boost/thread/mutex.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Turns a caller's pixels into the frame that travels: converts and scales
// them to the destination Format, compresses them when asked and hands the
// result to the transport's send().
class StreamEncoder
{
public:
    explicit StreamEncoder(const Format &source);
    virtual ~StreamEncoder();
    StreamEncoder(const StreamEncoder &) = delete;
    StreamEncoder &operator=(const StreamEncoder &) = delete;

    void encode(const void *pixels);
    void setDestAddress(const char *host, uint16_t port);
    // compress non-zero turns JPEG on; quality 1 to 100.
    void setDestFormat(const Format &dest, int compress, uint16_t quality);

protected:
    // Moves one frame; called with mMutex held.
    virtual void send(const void *data, uint32_t length) = 0;

    // The header of a frame of frameSize payload bytes as it travels now:
    // destination Format, compressed byte and frame counter; fragmentOffset 0.
    FrameHeader frameHeader(uint32_t frameSize) const;

    std::string mHost;
    uint16_t mPort = 0;
    const Format mSourceFormat;
    Format mDestFormat{};
    const uint32_t mSourceByteSize;
    uint32_t mDestByteSize = 0;
    std::unique_ptr<ImageScaler> mScaler;
    std::unique_ptr<ImageCompression> mCompressor;
    std::vector<uint8_t> mScaledBuffer;
    std::vector<uint8_t> mCompressedBuffer;
    boost::mutex mMutex;
    int mCompress = 0; // 0 or 1, the header's compressed byte
    uint16_t mQuality = 100;
    bool mReady = false; // a conversion path is configured
    bool mAddressSet = false;
    bool mFormatSet = false;
    bool mAddressChanged = false; // consumed by the transport: re-open its channel
    bool mFormatChanged = false; // consumed by the transport: rebuild what depends on the Format
    uint8_t mFrameCounter = 0; // advanced by the transport once per frame

private:
    void configure(const Format &dest, int compress, uint16_t quality);
};
