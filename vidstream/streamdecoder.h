#pragma once

#include "dvxvidstreamlib2.h"
#include "frames/imagecompression.h"
#include "frames/imagescaler.h"

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// Accepts an incoming stream and hands its frames out in the output Format
// (or, when adaptive, in the stream's own). Transports implement the waiting
// and the buffer they keep the newest complete frame payload in.
class StreamDecoder
{
public:
    explicit StreamDecoder(const Format &output);
    virtual ~StreamDecoder();
    StreamDecoder(const StreamDecoder &) = delete;
    StreamDecoder &operator=(const StreamDecoder &) = delete;

    virtual bool hasNewFrame() = 0;
    virtual bool waitForNewFrame(int timeout) = 0;

    void setSourceAddress(uint16_t port);
    void setAdaptiveBuffer(bool adaptive);

    // The newest complete frame in the hand-out Format, or null when there is
    // none or the frame does not match the stream's Format (it is dropped).
    const void *lockReadBuffer(int timeout);
    void unlockReadBuffer();

    // The accepted stream's fields, 0 while no stream is accepted.
    uint16_t recvWidth() const;
    uint16_t recvHeight() const;
    uint8_t recvDepth() const;
    uint8_t recvOrientation() const;
    uint8_t frameNumber() const;
    uint32_t compressedFrameSize() const;

protected:
    // The transport's copy of the newest complete frame payload and its size,
    // or null; the copy stays the transport's until releaseReadBuffer().
    virtual const uint8_t *acquireReadBuffer(int timeout, uint32_t *size) = 0;
    virtual void releaseReadBuffer() = 0;

    // Whether a header's Format and compressed byte are those of the accepted
    // stream; a transport calls updateFormat() when they are not.
    bool isAcceptedStream(const Format &format, int compressed) const;
    // Accepts the stream of an incoming header (under mMutex), or refuses it
    // when no hand-out path can be made; frames of a refused stream are not
    // handed out.
    void updateFormat(const Format &format, int compressed);

    // The port asked for, taken under the lock; false while none is set. When
    // the port changed since the last call, closeChannel runs first (under the
    // lock) so the transport re-opens on the new port.
    template<typename CloseChannel>
    bool currentPort(uint16_t *port, CloseChannel closeChannel)
    {
        boost::lock_guard<boost::mutex> lock(mMutex);
        if (!mPortSet)
            return false;
        if (mPortChanged) {
            mPortChanged = false;
            closeChannel();
        }
        *port = mPort;
        return true;
    }

    boost::mutex mMutex;
    Format mReceivedFormat{};
    const Format mOutputFormat; // as asked for; adaptive hand-out never overwrites it
    std::unique_ptr<ImageScaler> mScaler;
    std::unique_ptr<ImageCompression> mDecompressor;
    uint16_t mPort = 0;
    uint8_t mFrameNumber = 0; // set by the transport from the frame's counter
    uint32_t mReceivedByteSize = 0;
    const uint32_t mOutputByteSize;
    std::vector<uint8_t> mOutputBuffer;
    std::vector<uint8_t> mDecompressBuffer;
    int mStreamCompressed = 0;
    std::atomic<bool> mAccepted{false}; // read by the getters while a receiver thread updates
    bool mPortSet = false;
    bool mPortChanged = false; // consumed by the transport: re-open its channel
    std::atomic<bool> mAdaptive{false}; // set by the reader, read by updateFormat()
    bool mLocked = false; // the caller holds the transport's buffer
    uint32_t mCompressedFrameSize;

private:
    bool acceptStream(int compressed);
    // Decodes a JPEG of the stream's size into the decompress buffer.
    bool decodeJpeg(const uint8_t *jpeg, uint32_t size);
    const uint8_t *dropFrame(const char *reason);

    bool mDropReported = false; // one log line per stream, not per frame
};
