// The library's C interface: four calls go through the registry, the others
// forward to the object behind the handle. No exception leaves an export.

#include "dvxvidstream.h"
#include "dvxvidstreamlib2.h"
#include "frames/streamformat.h"
#include "streamdecoder.h"
#include "streamencoder.h"
#include "streamfactory.h"
#include "streamlog.h"

#include <exception>

namespace {

// Called from catch handlers, so anything the formatting or logging throws is swallowed here.
void reportException(const char *call, const char *what) noexcept
{
    try {
        logWarning(boost::format("%1% failed: %2%") % call % what);
    } catch (...) {
    }
}

// Result is fixed by the fallback's type, which is why callers spell it as static_cast<void
// *>(nullptr) or uint16_t(0); the work's return converts to it. Any exception is logged under the
// call's name, and the fallback is returned.
template<typename Result, typename Work>
Result guarded(const char *call, Result fallback, Work work) noexcept
{
    try {
        return work();
    } catch (const std::exception &error) {
        reportException(call, error.what());
    } catch (...) {
        reportException(call, "unknown exception");
    }
    return fallback;
}

template<typename Work>
void guarded(const char *call, Work work) noexcept
{
    // The void form reuses the value form with a dummy 0, so both catch exceptions the same way.
    guarded(call, 0, [&work] {
        work();
        return 0;
    });
}

StreamEncoder *encoderOf(void *handle)
{
    // The handle is the object's address from the registry. No lookup happens here, so the handle
    // must still be registered.
    return static_cast<StreamEncoder *>(handle);
}

StreamDecoder *decoderOf(void *handle)
{
    return static_cast<StreamDecoder *>(handle);
}

} // namespace

extern "C" {

void *dvxGetEncoder(int type, const Format *source)
{
    return guarded(__func__, static_cast<void *>(nullptr), [&]() -> void * {
        dvxVidStream &registry = dvxVidStream::instance();
        // A null format yields a null handle, as does a type that createEncoder does not build.
        if (!source)
            return nullptr;
        std::unique_ptr<StreamEncoder> encoder = createEncoder(type, *source);
        return encoder ? registry.addEncoder(std::move(encoder)) : nullptr;
    });
}

bool dvxDeleteEncoder(void *encoder)
{
    // Returns false for a handle that is not registered, and also after an exception.
    return guarded(__func__, false, [&] { return dvxVidStream::instance().deleteEncoder(encoder); });
}

void *dvxGetDecoder(int type, const Format *output)
{
    return guarded(__func__, static_cast<void *>(nullptr), [&]() -> void * {
        dvxVidStream &registry = dvxVidStream::instance();
        if (!output)
            return nullptr;
        std::unique_ptr<StreamDecoder> decoder = createDecoder(type, *output);
        return decoder ? registry.addDecoder(std::move(decoder)) : nullptr;
    });
}

bool dvxDeleteDecoder(void *decoder)
{
    return guarded(__func__, false, [&] { return dvxVidStream::instance().deleteDecoder(decoder); });
}

void dvxEncode(void *encoder, const void *pixels)
{
    // There is no result to report: an exception is logged and the call returns.
    guarded(__func__, [&] { encoderOf(encoder)->encode(pixels); });
}

void dvxSetDestAddress(void *encoder, const char *host, uint16_t port)
{
    guarded(__func__, [&] { encoderOf(encoder)->setDestAddress(host, port); });
}

void dvxSetDestFormat(void *encoder, const Format *dest, int compress, uint16_t quality)
{
    guarded(__func__, [&] {
        // A null format changes nothing.
        if (dest)
            encoderOf(encoder)->setDestFormat(*dest, compress, quality);
    });
}

void dvxSetSourceAddress(void *decoder, uint16_t port)
{
    guarded(__func__, [&] { decoderOf(decoder)->setSourceAddress(port); });
}

void dvxSetAdaptiveBuffer(void *decoder, bool adaptive)
{
    guarded(__func__, [&] { decoderOf(decoder)->setAdaptiveBuffer(adaptive); });
}

bool dvxHasNewFrame(void *decoder)
{
    return guarded(__func__, false, [&] { return decoderOf(decoder)->hasNewFrame(); });
}

bool dvxWaitForNewFrame(void *decoder, int timeout)
{
    return guarded(__func__, false, [&] { return decoderOf(decoder)->waitForNewFrame(timeout); });
}

const void *dvxLockReadBuffer(void *decoder, int timeout)
{
    // An exception yields null, the same as no buffer.
    return guarded(__func__, static_cast<const void *>(nullptr),
                   [&] { return decoderOf(decoder)->lockReadBuffer(timeout); });
}

void dvxUnlockReadBuffer(void *decoder)
{
    guarded(__func__, [&] { decoderOf(decoder)->unlockReadBuffer(); });
}

uint16_t dvxGetRecvWidth(void *decoder)
{
    // Every getter below falls back to 0 when the decoder throws.
    return guarded(__func__, uint16_t(0), [&] { return decoderOf(decoder)->recvWidth(); });
}

uint16_t dvxGetRecvHeight(void *decoder)
{
    return guarded(__func__, uint16_t(0), [&] { return decoderOf(decoder)->recvHeight(); });
}

uint8_t dvxGetRecvDepth(void *decoder)
{
    return guarded(__func__, uint8_t(0), [&] { return decoderOf(decoder)->recvDepth(); });
}

uint8_t dvxGetRecvOrientation(void *decoder)
{
    return guarded(__func__, uint8_t(0), [&] { return decoderOf(decoder)->recvOrientation(); });
}

uint8_t dvxGetFrameNumber(void *decoder)
{
    return guarded(__func__, uint8_t(0), [&] { return decoderOf(decoder)->frameNumber(); });
}

uint32_t dvxGetCompressedFrameSize(void *decoder)
{
    return guarded(__func__, uint32_t(0), [&] { return decoderOf(decoder)->compressedFrameSize(); });
}

uint32_t dvxGetByteSize(const Format *format)
{
    // A null format has no size.
    if (!format)
        return 0;
    // The size is computed in 64 bits and checked against maxFrameByteSize. For example, 1920x1080
    // RGBX is 1920 x 1080 x 4 = 8294400 bytes; anything above the limit gives 0.
    const uint64_t size = frameByteSize(*format);
    return size <= maxFrameByteSize ? uint32_t(size) : 0;
}

} // extern "C"
