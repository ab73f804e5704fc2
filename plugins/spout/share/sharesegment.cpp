/*
 * Maps one sender's frame file and moves frames into and out of it. The writer calls create, which
 * sizes the file for the header and rows and builds the header, then write, which makes the
 * counter odd, copies the rows and makes it even. The reader calls open, then read: currentHeader
 * takes one snapshot of the header through readHeader, mapping the file again when the header
 * describes a frame the file has grown to hold, isSound bounds it by the mapped bytes, and the
 * copy is kept only when the counter did not move. Every touch of the mapping runs through
 * guarded; once a bus error marks the segment damaged, every later guarded call fails until close.
 */
#include "sharesegment.h"

#include "buserrorguard.h"
#include "sharedirectory.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace share {

namespace {

// The first row starts on a cache line of its own.
constexpr std::uint32_t kHeaderBytes = 64;
static_assert(sizeof(SegmentHeader) <= kHeaderBytes, "the header fits before the rows");

} // namespace

template<typename Work>
bool ShareSegment::guarded(Work &&work) const
{
    // mDamaged is sticky: after one bus error the work is not run again, and the call reports
    // failure at once.
    if (mDamaged || !BusErrorGuard::run(mFile.address(), mFile.mappedBytes(), std::forward<Work>(work)))
        mDamaged = true;
    return !mDamaged;
}

bool ShareSegment::create(std::uint64_t generation, std::uint32_t width, std::uint32_t height)
{
    close();
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return false;
    // width is at most kMaxSide, so the stride fits; the size is summed in 64 bits, e.g. 1920 x
    // 1080 takes 64 + 7680 * 1080 = 8294464 bytes.
    const std::uint32_t stride = width * 4;
    const std::string path = ShareDirectory::segmentPath(generation);
    if (path.empty() || !mFile.open(path, ShareFile::Mode::Replace)
        || !mFile.resize(std::uint64_t(kHeaderBytes) + std::uint64_t(stride) * height) || !mFile.map()) {
        // errno is saved before remove and close, which may change it.
        const int error = errno;
        // The file is removed only when this call opened it; when the open failed, whatever stands
        // at the path is left.
        if (!path.empty() && mFile.isOpen())
            ShareFile::remove(path);
        close();
        errno = error;
        return false;
    }
    auto *header = new (mFile.address()) SegmentHeader;
    std::memcpy(header->magic, kSegmentMagic, sizeof kSegmentMagic);
    header->version = kSegmentVersion;
    header->headerBytes = kHeaderBytes;
    header->width = width;
    header->height = height;
    header->format = kFormatRgba;
    header->stride = stride;
    // Counter 0 means no frame yet: read answers Nothing and frameCounter 0 until the first write.
    header->frame.store(0);
    mHeader = header;
    mGeneration = generation;
    mMadeWidth = width;
    mMadeHeight = height;
    return true;
}

bool ShareSegment::write(const std::uint8_t *pixels, std::size_t stride, bool bottomUp)
{
    if (!mHeader)
        return false;
    // The rows lie where this process put them, whatever the header says now.
    const std::uint32_t height = mMadeHeight;
    const std::size_t rowBytes = std::size_t(mMadeWidth) * 4;
    auto *rows = static_cast<std::uint8_t *>(mFile.address()) + kHeaderBytes;
    SegmentHeader *header = mHeader;
    return guarded([=]() {
        // Odd while the rows change, so readers drop what they copy meanwhile.
        const std::uint64_t frame = header->frame.load(std::memory_order_relaxed);
        header->frame.store(frame + 1, std::memory_order_relaxed);
        // The fence keeps the odd counter ahead of the row writes, for readers whose acquire fence
        // follows their copy.
        std::atomic_thread_fence(std::memory_order_release);
        for (std::uint32_t row = 0; row < height; ++row) {
            // With bottomUp and a height of 3, stored rows 0, 1, 2 come from given rows 2, 1, 0.
            const std::uint32_t from = bottomUp ? height - 1 - row : row;
            std::memcpy(rows + std::size_t(row) * rowBytes, pixels + std::size_t(from) * stride, rowBytes);
        }
        // The release store publishes the rows; each frame raises the counter by 2, leaving it
        // even.
        header->frame.store(frame + 2, std::memory_order_release);
    });
}

bool ShareSegment::open(const SenderInfo &sender)
{
    close();
    // The sender's folder comes with its entry, so the reader looks where that sender made its
    // segment.
    const std::string path = ShareDirectory::segmentPath(sender.folder, sender.generation);
    if (path.empty() || !mFile.open(path, ShareFile::Mode::Read))
        return false;
    // A file shorter than a header is refused before any field is read.
    if (!mFile.map() || mFile.mappedBytes() < sizeof(SegmentHeader)) {
        close();
        return false;
    }
    mHeader = static_cast<SegmentHeader *>(mFile.address());
    mGeneration = sender.generation;
    return true;
}

ShareSegment::Fields ShareSegment::readHeader() const
{
    Fields fields;
    const SegmentHeader *header = mHeader;
    if (!header)
        return fields;
    bool layout = false;
    const bool whole = guarded([&]() {
        // The counter first: fields read after it belong to its frame or a later one.
        fields.frame = header->frame.load(std::memory_order_acquire);
        layout = std::memcmp(header->magic, kSegmentMagic, sizeof kSegmentMagic) == 0
            && header->version == kSegmentVersion && header->format == kFormatRgba;
        fields.headerBytes = header->headerBytes;
        fields.width = header->width;
        fields.height = header->height;
        fields.stride = header->stride;
    });
    // known needs both a guard that ran through and a matching magic, version and format.
    fields.known = whole && layout;
    return fields;
}

ShareSegment::Fields ShareSegment::currentHeader() const
{
    const Fields fields = readHeader();
    // Returned as they are when unknown, already sound, or on the writer's side (mMadeWidth is
    // nonzero there).
    if (!fields.known || isSound(fields) || mMadeWidth != 0)
        return fields;
    // Summed in 64 bits; for example headerBytes 64, stride 16384 and height 2048 need 64 + 16384
    // * 2048 = 33554496 bytes.
    const std::uint64_t needed = std::uint64_t(fields.headerBytes) + std::uint64_t(fields.stride) * fields.height;
    // The file is mapped again only for sizes in range that need more than is mapped and that the
    // file now holds; otherwise the fields come back unchanged and isSound refuses them.
    if (fields.width == 0 || fields.height == 0 || fields.width > kMaxSide || fields.height > kMaxSide
        || needed <= mFile.mappedBytes() || mFile.size() < needed || !mFile.map(std::size_t(needed)))
        return fields;
    // The header lies at the start of the new mapping.
    mHeader = static_cast<SegmentHeader *>(mFile.address());
    return readHeader();
}

bool ShareSegment::isSound(const Fields &fields) const
{
    const std::uint64_t width = fields.width;
    const std::uint64_t height = fields.height;
    const std::uint64_t stride = fields.stride;
    // All in 64 bits; the last row needs only width * 4 bytes, not a full stride: headerBytes 64,
    // stride 8000, width 1920, height 2 need 64 + 8000 + 7680 = 15744 bytes.
    return fields.known && width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && stride >= width * 4
        && fields.headerBytes >= sizeof(SegmentHeader)
        && fields.headerBytes + stride * (height - 1) + width * 4 <= mFile.mappedBytes();
}

ShareSegment::Copy ShareSegment::read(std::vector<std::uint8_t> &pixels, std::uint32_t &width, std::uint32_t &height,
                                      std::uint64_t &frame, std::uint64_t maximumBytes,
                                      const std::atomic<bool> *stop) const
{
    const auto stopped = [stop]() { return stop && stop->load(std::memory_order_relaxed); };
    // The header is read once: the copy stays inside the bounds it was
    // checked against, whatever a writer puts there meanwhile.
    const Fields fields = currentHeader();
    // The size is checked before soundness, so a claim too large is reported even when the mapping
    // cannot hold it; both sides at most kMaxSide keep the product in range.
    if (fields.known && fields.width <= kMaxSide && fields.height <= kMaxSide
        && std::uint64_t(fields.width) * fields.height * 4 > maximumBytes) {
        width = fields.width;
        height = fields.height;
        return Copy::TooLarge;
    }
    // Frame 0 means nothing written and an odd counter a write under way.
    if (!isSound(fields) || fields.frame == 0 || (fields.frame & 1) != 0 || stopped())
        return Copy::Nothing;
    const std::size_t rowBytes = std::size_t(fields.width) * 4;
    // pixels is resized before the copy, so it may hold a partial copy when Nothing comes back.
    pixels.resize(rowBytes * fields.height);
    std::uint8_t *to = pixels.data();
    const auto *rows = static_cast<const std::uint8_t *>(mFile.address()) + fields.headerBytes;
    const SegmentHeader *header = mHeader;
    bool unchanged = false;
    if (!guarded([&]() {
            for (std::uint32_t row = 0; row < fields.height; ++row) {
                // Leaving here leaves unchanged false, so a stopped copy answers Nothing.
                if (stopped())
                    return;
                std::memcpy(to + row * rowBytes, rows + row * std::size_t(fields.stride), rowBytes);
            }
            std::atomic_thread_fence(std::memory_order_acquire);
            // A writer that started meanwhile shows a different counter: copied at 10, seen at 11
            // or 12, the copy is dropped.
            unchanged = header->frame.load(std::memory_order_relaxed) == fields.frame;
        })
        || !unchanged)
        return Copy::Nothing;
    width = fields.width;
    height = fields.height;
    frame = fields.frame;
    return Copy::Done;
}

std::uint64_t ShareSegment::frameCounter() const
{
    const Fields fields = currentHeader();
    return isSound(fields) ? fields.frame : 0;
}

void ShareSegment::close()
{
    mFile.close();
    mHeader = nullptr;
    mGeneration = 0;
    mMadeWidth = mMadeHeight = 0;
    // Clearing the damage lets a later open or create start afresh.
    mDamaged = false;
}

} // namespace share
