#include "sharesegment.h"

#include "sharedirectory.h"

#include <cstring>

namespace bip = boost::interprocess;

namespace share {

namespace {

// The first row starts on a cache line of its own.
constexpr std::uint32_t kHeaderBytes = 64;
static_assert(sizeof(SegmentHeader) <= kHeaderBytes, "the header fits before the rows");

} // namespace

bool ShareSegment::create(std::uint64_t generation, std::uint32_t width, std::uint32_t height)
{
    close();
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return false;
    const std::string name = ShareDirectory::segmentName(generation);
    const std::uint32_t stride = width * 4;
    try {
        bip::shared_memory_object::remove(name.c_str());
        mMemory = bip::shared_memory_object(bip::create_only, name.c_str(), bip::read_write);
        mMemory.truncate(bip::offset_t(kHeaderBytes) + bip::offset_t(stride) * height);
        mRegion = bip::mapped_region(mMemory, bip::read_write);
    } catch (const bip::interprocess_exception &) {
        bip::shared_memory_object::remove(name.c_str());
        return false;
    }
    auto *header = new (mRegion.get_address()) SegmentHeader;
    std::memcpy(header->magic, kSegmentMagic, sizeof kSegmentMagic);
    header->version = kSegmentVersion;
    header->headerBytes = kHeaderBytes;
    header->width = width;
    header->height = height;
    header->format = kFormatRgba;
    header->stride = stride;
    header->frame.store(0);
    mHeader = header;
    mGeneration = generation;
    return true;
}

void ShareSegment::write(const std::uint8_t *pixels, std::size_t stride, bool bottomUp)
{
    if (!mHeader)
        return;
    const std::uint32_t height = mHeader->height;
    const std::size_t rowBytes = std::size_t(mHeader->width) * 4;
    auto *rows = static_cast<std::uint8_t *>(mRegion.get_address()) + mHeader->headerBytes;
    // Odd while the rows change, so readers drop what they copy meanwhile.
    const std::uint64_t frame = mHeader->frame.load(std::memory_order_relaxed);
    mHeader->frame.store(frame + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (std::uint32_t row = 0; row < height; ++row) {
        const std::uint32_t from = bottomUp ? height - 1 - row : row;
        std::memcpy(rows + std::size_t(row) * mHeader->stride, pixels + std::size_t(from) * stride, rowBytes);
    }
    mHeader->frame.store(frame + 2, std::memory_order_release);
}

bool ShareSegment::open(std::uint64_t generation)
{
    close();
    try {
        mMemory =
            bip::shared_memory_object(bip::open_only, ShareDirectory::segmentName(generation).c_str(), bip::read_only);
        mRegion = bip::mapped_region(mMemory, bip::read_only);
    } catch (const bip::interprocess_exception &) {
        close();
        return false;
    }
    if (mRegion.get_size() < sizeof(SegmentHeader)) {
        close();
        return false;
    }
    mHeader = static_cast<SegmentHeader *>(mRegion.get_address());
    mGeneration = generation;
    return true;
}

bool ShareSegment::isSound() const
{
    if (!mHeader || std::memcmp(mHeader->magic, kSegmentMagic, sizeof kSegmentMagic) != 0
        || mHeader->version != kSegmentVersion || mHeader->format != kFormatRgba)
        return false;
    const std::uint64_t width = mHeader->width;
    const std::uint64_t height = mHeader->height;
    const std::uint64_t stride = mHeader->stride;
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && stride >= width * 4
        && mHeader->headerBytes >= sizeof(SegmentHeader)
        && mHeader->headerBytes + stride * (height - 1) + width * 4 <= mRegion.get_size();
}

bool ShareSegment::read(std::vector<std::uint8_t> &pixels, std::uint32_t &width, std::uint32_t &height,
                        std::uint64_t &frame) const
{
    // The header is read once into locals, so a writer changing it cannot
    // move the reads outside the checked bounds.
    if (!isSound())
        return false;
    const std::uint64_t before = mHeader->frame.load(std::memory_order_acquire);
    const std::uint32_t w = mHeader->width;
    const std::uint32_t h = mHeader->height;
    const std::size_t stride = mHeader->stride;
    const std::size_t offset = mHeader->headerBytes;
    if (!isSound() || w != mHeader->width || h != mHeader->height || stride != mHeader->stride
        || offset != mHeader->headerBytes || before == 0 || (before & 1) != 0)
        return false;
    const std::size_t rowBytes = std::size_t(w) * 4;
    pixels.resize(rowBytes * h);
    const auto *rows = static_cast<const std::uint8_t *>(mRegion.get_address()) + offset;
    for (std::uint32_t row = 0; row < h; ++row)
        std::memcpy(pixels.data() + row * rowBytes, rows + row * stride, rowBytes);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (mHeader->frame.load(std::memory_order_relaxed) != before)
        return false;
    width = w;
    height = h;
    frame = before;
    return true;
}

std::uint64_t ShareSegment::frameCounter() const
{
    return isSound() ? mHeader->frame.load(std::memory_order_acquire) : 0;
}

void ShareSegment::close()
{
    mRegion = bip::mapped_region();
    mMemory = bip::shared_memory_object();
    mHeader = nullptr;
    mGeneration = 0;
}

} // namespace share
