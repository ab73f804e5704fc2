#ifndef SHARESEGMENT_H
#define SHARESEGMENT_H

#include "sharelayout.h"

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace share {

// One sender's frame in shared memory (see sharelayout.h): the writer's and
// the reader's side of the one layout.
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
    void write(const std::uint8_t *pixels, std::size_t stride, bool bottomUp);

    // The reader's side: maps the segment of that generation.
    bool open(std::uint64_t generation);
    // Copies the current frame, rows packed and top row first, when its header
    // is sound, a frame was written and it stayed whole while it was copied; frame is the
    // frame counter of the copy.
    bool read(std::vector<std::uint8_t> &pixels, std::uint32_t &width, std::uint32_t &height,
              std::uint64_t &frame) const;
    // The frame counter now, or 0 without a sound header.
    std::uint64_t frameCounter() const;

    std::uint64_t generation() const { return mGeneration; }
    bool isOpen() const { return mHeader != nullptr; }
    void close();

private:
    // Whether the header's fields describe a frame inside the mapped bytes.
    bool isSound() const;

    boost::interprocess::shared_memory_object mMemory;
    boost::interprocess::mapped_region mRegion;
    SegmentHeader *mHeader = nullptr;
    std::uint64_t mGeneration = 0;
};

} // namespace share

#endif // SHARESEGMENT_H
