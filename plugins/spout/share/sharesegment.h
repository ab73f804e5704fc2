#ifndef SHARESEGMENT_H
#define SHARESEGMENT_H

#include "sharelayout.h"

#include "sharedirectory.h"
#include "sharefile.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace share {

// One sender's frame in shared memory (see sharelayout.h): the writer's and
// the reader's side of the one layout. Every access goes through a
// BusErrorGuard: a segment that its owner or anyone else cuts short is
// damaged, never fatal.
class ShareSegment
{
public:
    ShareSegment() = default;
    ShareSegment(const ShareSegment &) = delete;
    ShareSegment &operator=(const ShareSegment &) = delete;

    // The writer's side: makes the segment of that generation for frames of
    // width x height, replacing a stale one of the same name.
    bool create(std::uint64_t generation, std::uint32_t width, std::uint32_t height);
    // Writes one frame of width * 4 bytes a row, stride bytes apart; with
    // bottomUp the rows are given bottom row first and stored the other way.
    // False when the segment was cut short.
    bool write(const std::uint8_t *pixels, std::size_t stride, bool bottomUp);

    // The reader's side: maps the sender's segment, when it is the user's
    // own regular file (isNotAFile tells when something else stands there).
    bool open(const SenderInfo &sender);
    bool isNotAFile() const { return mFile.isNotAFile(); }
    enum class Copy
    {
        Done,
        // No sound header, no frame written yet, or it changed while it was copied.
        Nothing,
        // The frame's rows would take more than the bytes allowed.
        TooLarge,
    };
    // Copies the current frame, rows packed and top row first, when its header
    // is sound, a frame was written, it takes no more than maximumBytes and
    // it stayed whole while it was copied; frame is the frame counter of the
    // copy. A frame too large is not touched: width and height tell the size
    // its header claims. Once *stop is set (when given) the copy stops at its
    // next row, with Nothing.
    Copy read(std::vector<std::uint8_t> &pixels, std::uint32_t &width, std::uint32_t &height, std::uint64_t &frame,
              std::uint64_t maximumBytes, const std::atomic<bool> *stop = nullptr) const;
    // The frame counter now, or 0 without a sound header.
    std::uint64_t frameCounter() const;

    std::uint64_t generation() const { return mGeneration; }
    bool isOpen() const { return mHeader != nullptr; }
    // A bus error hit the mapping: the segment shrank after it was mapped.
    bool isDamaged() const { return mDamaged; }
    void close();

private:
    // The header's fields, read once.
    struct Fields
    {
        bool known = false;
        std::uint32_t headerBytes = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t stride = 0;
        std::uint64_t frame = 0;
    };

    // The fields of a header of this layout; known is false when it is of
    // another or the mapping was cut short.
    Fields readHeader() const;
    // The header's fields; when they describe a frame beyond the mapped
    // bytes of a segment that has grown to hold it, the reader maps it
    // again and reads them there.
    Fields currentHeader() const;
    // Whether the fields describe a frame inside the mapped bytes.
    bool isSound(const Fields &fields) const;
    // Runs work under the guard of the whole mapping; false, and the segment
    // damaged, on a bus error.
    template<typename Work>
    bool guarded(Work &&work) const;

    // Mapped again by the reader's const calls when the segment grew.
    mutable ShareFile mFile;
    mutable SegmentHeader *mHeader = nullptr;
    std::uint64_t mGeneration = 0;
    // The size the writer made the segment for; 0 on the reader's side.
    std::uint32_t mMadeWidth = 0;
    std::uint32_t mMadeHeight = 0;
    mutable bool mDamaged = false;
};

} // namespace share

#endif // SHARESEGMENT_H
