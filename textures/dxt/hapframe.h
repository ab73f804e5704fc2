#ifndef HAPFRAME_H
#define HAPFRAME_H

#include <cstddef>

// Decoding of HAP video frames into the S3TC (DXT) or RGTC blocks they carry,
// optionally snappy-compressed, whole or in chunks. Needs neither OpenGL nor
// FFmpeg and keeps no state; formats are reported by their OpenGL constants.

enum HapResult : int
{
    HapOk = 0,
    HapBadArguments = 1,
    HapBufferTooSmall = 2,
    HapBadFrame = 3,
    HapInternalError = 4,
};

// Formats a texture reports (the OpenGL constants, and 1 for YCoCg).
enum HapTextureFormat : unsigned int
{
    HapYCoCgDxt5 = 1,
    HapRgbDxt1 = 0x83F0,
    HapRgbaDxt5 = 0x83F3,
    HapAlphaRgtc1 = 0x8DBB,
};

// One chunk of a chunked texture: where its bytes are, where they go, and
// how it went.
struct HapChunk
{
    HapResult result;
    unsigned int compressor;
    const char *source;
    size_t sourceBytes;
    char *destination;
    size_t destinationBytes;
};

// Decodes chunks[index] into its destination and sets its result.
using HapChunkFunction = void (*)(HapChunk *chunks, unsigned int index);
// Must call function(chunks, i) once for each i below count, in any order and
// on any threads, and return when all have run. Chunks write apart from each
// other.
using HapChunkCallback = void (*)(HapChunkFunction function, HapChunk *chunks, unsigned int count, void *data);

// The callback that runs the chunks one after another on the calling thread.
void hapRunChunksInOrder(HapChunkFunction function, HapChunk *chunks, unsigned int count, void *data);

// The format of texture `index` (0, or 1 in a two-texture frame) without
// decoding it.
HapResult hapTextureFormat(const void *input, size_t inputBytes, unsigned int index, unsigned int *format);

// Decodes texture `index` into output; stores the bytes written in *usedBytes
// (when not null) and the format in *format.
HapResult decodeHapFrame(const void *input, size_t inputBytes, unsigned int index, HapChunkCallback callback,
                         void *callbackData, void *output, size_t outputBytes, size_t *usedBytes, unsigned int *format);

#endif // HAPFRAME_H
