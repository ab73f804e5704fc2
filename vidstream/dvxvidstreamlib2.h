/* dvxVidStreamLib2: sends and receives video frames between processes or
 * machines, optionally JPEG-compressed. Plain C interface; every function is
 * exported by name. */
#ifndef DVXVIDSTREAMLIB2_H
#define DVXVIDSTREAMLIB2_H

#include <stdbool.h>
#include <stdint.h>

#if defined(DVX_BUILDING_LIBRARY)
#define DVX_EXPORT __attribute__((visibility("default")))
#else
#define DVX_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Pixel layouts of Format.format. */
enum
{
    DVX_FORMAT_RGB565 = 0, /* 2 bytes, little-endian word, red in the top 5 bits */
    DVX_FORMAT_RGB = 1, /* 3 bytes: red, green, blue */
    DVX_FORMAT_RGBX = 2, /* 4 bytes: red, green, blue, unused */
    DVX_FORMAT_GREY = 3 /* 1 byte */
};

/* Transport type codes of dvxGetEncoder and dvxGetDecoder. */
enum
{
    DVX_TRANSPORT_UDP = 1,
    DVX_TRANSPORT_TCP = 2,
    DVX_TRANSPORT_MEMORY = 3
};

typedef struct Format
{
    uint16_t width;
    uint16_t height;
    uint16_t format;
    uint16_t orientation; /* chosen by the sender, passed on untouched (low 4 bits) */
} Format;

/* Sender. */
DVX_EXPORT void *dvxGetEncoder(int type, const Format *source);
DVX_EXPORT bool dvxDeleteEncoder(void *encoder);
DVX_EXPORT void dvxEncode(void *encoder, const void *pixels);
DVX_EXPORT void dvxSetDestAddress(void *encoder, const char *host, uint16_t port);
DVX_EXPORT void dvxSetDestFormat(void *encoder, const Format *dest, int compress, uint16_t quality);

/* Receiver. */
DVX_EXPORT void *dvxGetDecoder(int type, const Format *output);
DVX_EXPORT bool dvxDeleteDecoder(void *decoder);
DVX_EXPORT void dvxSetSourceAddress(void *decoder, uint16_t port);
DVX_EXPORT void dvxSetAdaptiveBuffer(void *decoder, bool adaptive);
DVX_EXPORT bool dvxHasNewFrame(void *decoder);
DVX_EXPORT bool dvxWaitForNewFrame(void *decoder, int timeout);
DVX_EXPORT const void *dvxLockReadBuffer(void *decoder, int timeout);
DVX_EXPORT void dvxUnlockReadBuffer(void *decoder);
DVX_EXPORT uint16_t dvxGetRecvWidth(void *decoder);
DVX_EXPORT uint16_t dvxGetRecvHeight(void *decoder);
DVX_EXPORT uint8_t dvxGetRecvDepth(void *decoder);
DVX_EXPORT uint8_t dvxGetRecvOrientation(void *decoder);
DVX_EXPORT uint8_t dvxGetFrameNumber(void *decoder);
DVX_EXPORT uint32_t dvxGetCompressedFrameSize(void *decoder);

/* Bytes of one frame: width x height x 2, 3, 4 or 1 for formats 0, 1, 2 and
 * 3 (and any other code); 0 for a Format too large for a 32-bit frame size. */
DVX_EXPORT uint32_t dvxGetByteSize(const Format *format);

#ifdef __cplusplus
}
#endif

#endif
