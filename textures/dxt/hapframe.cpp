/*
 * Decodes HAP frames into the block data they carry, with no state kept between calls. A frame is
 * a tree of sections, each a 3-byte little-endian length (0 meaning a 4-byte length follows) and a
 * type byte. findTexture picks the top section or one inside a multi-texture container. The type's
 * low nibble gives the format, its high nibble the compressor. Chunked textures carry
 * decode-instruction tables that planChunks turns into HapChunk records. The caller's callback
 * then runs decodeChunk on each record, in any order and on any threads.
 */
#include "hapframe.h"

#include <snappy-c.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

enum SectionType : uint8_t
{
    SectionDecodeInstructions = 0x01,
    SectionChunkCompressors = 0x02,
    SectionChunkSizes = 0x03,
    SectionChunkOffsets = 0x04,
    SectionMultipleTextures = 0x0D,
};

enum Compressor : unsigned int
{
    CompressorNone = 0xA,
    CompressorSnappy = 0xB,
    CompressorComplex = 0xC,
};

// A run of bytes of the frame.
struct Bytes
{
    const uint8_t *data = nullptr;
    size_t size = 0;
};

struct Section
{
    uint8_t type = 0;
    Bytes content;
};

// Reads count bytes with the first byte lowest: bytes 0x10 0x20 0x30 with count 3 give 0x302010.
uint32_t littleEndian(const uint8_t *at, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | at[i];
    return value;
}

// Reads the section at the start of `from` into `section` and what follows it
// into `rest`; false when its header or its content run past `from`.
bool readSection(Bytes from, Section &section, Bytes &rest)
{
    if (from.size < 4)
        return false;
    size_t header = 4;
    size_t length = littleEndian(from.data, 3);
    // A zero 3-byte length means the real length is in the next 4 bytes, making an 8-byte header.
    if (length == 0) {
        if (from.size < 8)
            return false;
        length = littleEndian(from.data + 4, 4);
        header = 8;
    }
    // Compared as a subtraction so a huge length can't overflow; from.size is known to be at least
    // header here.
    if (length > from.size - header)
        return false;
    section.type = from.data[3];
    section.content = {from.data + header, length};
    rest = {from.data + header + length, from.size - header - length};
    return true;
}

// The texture section of `index`: the frame itself, or one section of a
// two-texture container.
HapResult findTexture(const void *input, size_t inputBytes, unsigned int index, Section &texture)
{
    Section top;
    Bytes after;
    if (!readSection({static_cast<const uint8_t *>(input), inputBytes}, top, after))
        return HapBadFrame;
    if (top.type != SectionMultipleTextures) {
        texture = top;
        // A frame that is not a container holds one texture, so any index but 0 is a bad argument.
        return index == 0 ? HapOk : HapBadArguments;
    }
    Bytes inside = top.content;
    // Index i is the i-th nested section; running out of sections before index means the frame has
    // fewer textures than asked for.
    for (unsigned int i = 0;; ++i) {
        if (inside.size == 0)
            return HapBadArguments;
        if (!readSection(inside, texture, inside))
            return HapBadFrame;
        if (i == index)
            return HapOk;
    }
}

bool formatOf(uint8_t type, unsigned int &format)
{
    // Only the low nibble of the type names the format; the high nibble is the compressor read by
    // decodeTexture.
    switch (type & 0x0F) {
    case 0xB:
        format = HapRgbDxt1;
        return true;
    case 0xE:
        format = HapRgbaDxt5;
        return true;
    case 0xF:
        format = HapYCoCgDxt5;
        return true;
    case 0x1:
        format = HapAlphaRgtc1;
        return true;
    default:
        return false;
    }
}

// The length a snappy stream says it unpacks to; false when it is no stream.
bool snappyLength(const char *source, size_t sourceBytes, size_t &length)
{
    return snappy_uncompressed_length(source, sourceBytes, &length) == SNAPPY_OK;
}

HapResult unsnappy(const char *source, size_t sourceBytes, char *destination, size_t destinationBytes)
{
    // written starts as the room available; snappy replaces it with the bytes actually unpacked.
    size_t written = destinationBytes;
    switch (snappy_uncompress(source, sourceBytes, destination, &written)) {
    case SNAPPY_OK:
        // The destination length came from the stream's own header, so any shortfall means damaged
        // data.
        return written == destinationBytes ? HapOk : HapBadFrame;
    case SNAPPY_INVALID_INPUT:
        return HapBadFrame;
    // Any other status, such as a buffer too small, is reported as an internal error.
    default:
        return HapInternalError;
    }
}

void decodeChunk(HapChunk *chunks, unsigned int index)
{
    HapChunk &chunk = chunks[index];
    switch (chunk.compressor) {
    case CompressorNone:
        std::memcpy(chunk.destination, chunk.source, chunk.sourceBytes);
        chunk.result = HapOk;
        break;
    case CompressorSnappy:
        chunk.result = unsnappy(chunk.source, chunk.sourceBytes, chunk.destination, chunk.destinationBytes);
        break;
    default:
        chunk.result = HapBadFrame;
        break;
    }
}

// The tables of a chunked texture's decode instructions, each checked to
// hold one entry per chunk.
struct ChunkTables
{
    Bytes compressors;
    Bytes sizes;
    Bytes offsets;
    unsigned int count = 0;
};

// Reads the decode instructions at the start of a chunked texture; `chunkData`
// becomes the rest of the section, where the chunks lie.
HapResult readInstructions(Bytes content, ChunkTables &tables, Bytes &chunkData)
{
    Section instructions;
    if (!readSection(content, instructions, chunkData) || instructions.type != SectionDecodeInstructions
        || instructions.content.size == 0)
        return HapBadFrame;
    Bytes rest = instructions.content;
    // Sections of other types are ignored, and a repeated table replaces the earlier one.
    while (rest.size > 0) {
        Section table;
        if (!readSection(rest, table, rest))
            return HapBadFrame;
        if (table.type == SectionChunkCompressors)
            tables.compressors = table.content;
        else if (table.type == SectionChunkSizes)
            tables.sizes = table.content;
        else if (table.type == SectionChunkOffsets)
            tables.offsets = table.content;
    }
    // Every table present holds exactly one entry per chunk, so no entry is
    // read past its table; a frame without chunks is no frame.
    const size_t count = tables.compressors.size;
    // The compressor table has one byte per chunk and fixes the count; the size table and, when
    // present, the offset table must hold 4 bytes per chunk. Without an offset table, offsets.data
    // stays null.
    if (count == 0 || count > UINT32_MAX || tables.sizes.size != count * 4
        || (tables.offsets.data && tables.offsets.size != count * 4))
        return HapBadFrame;
    tables.count = unsigned(count);
    return HapOk;
}

// Lays out the chunks: each source must lie inside the section, and the
// destinations follow one another inside the output.
HapResult planChunks(const ChunkTables &tables, Bytes chunkData, char *output, size_t outputBytes,
                     std::vector<HapChunk> &chunks, size_t &used)
{
    size_t next = 0;
    used = 0;
    for (unsigned int i = 0; i < tables.count; ++i) {
        HapChunk &chunk = chunks[i];
        chunk.result = HapOk;
        chunk.compressor = tables.compressors.data[i];
        chunk.sourceBytes = littleEndian(tables.sizes.data + 4 * i, 4);
        // Without an offset table each chunk starts where the previous one ended: sizes 100 and 50
        // give offsets 0 and 100.
        const size_t offset = tables.offsets.data ? littleEndian(tables.offsets.data + 4 * i, 4) : next;
        // Checked in this order so that chunkData.size - offset can't wrap below zero.
        if (offset > chunkData.size || chunk.sourceBytes > chunkData.size - offset)
            return HapBadFrame;
        chunk.source = reinterpret_cast<const char *>(chunkData.data + offset);
        next = offset + chunk.sourceBytes;
        // A plain chunk unpacks to its own size; a snappy chunk's size is read from its stream,
        // and any other compressor is rejected.
        if (chunk.compressor == CompressorNone)
            chunk.destinationBytes = chunk.sourceBytes;
        else if (chunk.compressor != CompressorSnappy
                 || !snappyLength(chunk.source, chunk.sourceBytes, chunk.destinationBytes))
            return HapBadFrame;
        // used never exceeds outputBytes, so the subtraction can't wrap; destinations are packed
        // in chunk order from the start of output.
        if (chunk.destinationBytes > outputBytes - used)
            return HapBufferTooSmall;
        chunk.destination = output + used;
        used += chunk.destinationBytes;
    }
    return HapOk;
}

HapResult decodeChunks(Bytes content, HapChunkCallback callback, void *callbackData, char *output, size_t outputBytes,
                       size_t &used)
{
    ChunkTables tables;
    Bytes chunkData;
    HapResult result = readInstructions(content, tables, chunkData);
    if (result != HapOk)
        return result;
    std::vector<HapChunk> chunks;
    try {
        chunks.resize(tables.count);
    } catch (const std::bad_alloc &) {
        return HapInternalError;
    }
    size_t total = 0;
    result = planChunks(tables, chunkData, output, outputBytes, chunks, total);
    if (result != HapOk)
        return result;
    // A single chunk is decoded directly, without calling the callback.
    if (tables.count == 1)
        decodeChunk(chunks.data(), 0);
    else
        callback(decodeChunk, chunks.data(), tables.count, callbackData);
    // The first failing chunk in table order decides the result; used is set only when all
    // succeeded.
    for (const HapChunk &chunk : chunks) {
        if (chunk.result != HapOk)
            return chunk.result;
    }
    used = total;
    return HapOk;
}

HapResult decodeTexture(const Section &texture, HapChunkCallback callback, void *callbackData, char *output,
                        size_t outputBytes, size_t &used)
{
    const char *source = reinterpret_cast<const char *>(texture.content.data);
    const size_t sourceBytes = texture.content.size;
    // The high nibble of the type selects how the texture's content is stored.
    switch (texture.type >> 4) {
    case CompressorNone:
        if (sourceBytes > outputBytes)
            return HapBufferTooSmall;
        std::memcpy(output, source, sourceBytes);
        used = sourceBytes;
        return HapOk;
    case CompressorSnappy: {
        size_t length = 0;
        // Unlike a chunk's, a whole texture's snappy data that fail to
        // unpack, or whose length can't be read, are an internal error.
        if (!snappyLength(source, sourceBytes, length))
            return HapInternalError;
        if (length > outputBytes)
            return HapBufferTooSmall;
        // The unpacked length must match the length the stream announced, since unsnappy demands
        // an exact fill.
        if (unsnappy(source, sourceBytes, output, length) != HapOk)
            return HapInternalError;
        used = length;
        return HapOk;
    }
    case CompressorComplex:
        return decodeChunks(texture.content, callback, callbackData, output, outputBytes, used);
    default:
        return HapBadFrame;
    }
}

} // namespace

// The data pointer is ignored; every chunk runs on the calling thread in index order.
void hapRunChunksInOrder(HapChunkFunction function, HapChunk *chunks, unsigned int count, void *)
{
    for (unsigned int i = 0; i < count; ++i)
        function(chunks, i);
}

HapResult hapTextureFormat(const void *input, size_t inputBytes, unsigned int index, unsigned int *format)
{
    if (!input || index > 1 || !format)
        return HapBadArguments;
    Section texture;
    const HapResult result = findTexture(input, inputBytes, index, texture);
    if (result != HapOk)
        return result;
    return formatOf(texture.type, *format) ? HapOk : HapBadFrame;
}

HapResult decodeHapFrame(const void *input, size_t inputBytes, unsigned int index, HapChunkCallback callback,
                         void *callbackData, void *output, size_t outputBytes, size_t *usedBytes, unsigned int *format)
{
    // The callback is required even when the texture turns out not to be chunked; usedBytes alone
    // may be null.
    if (!input || index > 1 || !callback || !output || !format)
        return HapBadArguments;
    Section texture;
    HapResult result = findTexture(input, inputBytes, index, texture);
    if (result != HapOk)
        return result;
    // The format is stored before decoding, so *format can be set even when decoding then fails.
    if (!formatOf(texture.type, *format))
        return HapBadFrame;
    size_t used = 0;
    result = decodeTexture(texture, callback, callbackData, static_cast<char *>(output), outputBytes, used);
    if (result == HapOk && usedBytes)
        *usedBytes = used;
    return result;
}
