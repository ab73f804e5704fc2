#include "sharesegment.h"

#include "buserrorguard.h"
#include "sharedirectory.h"

#include <cstring>
#include <utility>

namespace bip = boost::interprocess;

namespace share {

namespace {

// The first row starts on a cache line of its own.
constexpr std::uint32_t kHeaderBytes = 64;
static_assert(sizeof(SegmentHeader) <= kHeaderBytes, "the header fits before the rows");

} // namespace

template<typename Work>
bool ShareSegment::guarded(Work &&work) const
{
    if (mDamaged || !BusErrorGuard::run(mRegion.get_address(), mRegion.get_size(), std::forward<Work>(work)))
        mDamaged = true;
    return !mDamaged;
}

bool ShareSegment::create(std::uint64_t generation, std::uint32_t width, std::uint32_t height)
{
    close();
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return false;
    const std::string name = ShareDirectory::segmentName(generation);
    const std::uint32_t stride = width * 4;
    try {
        bip::shared_memory_object::remove(name.c_str());
        mMemory = bip::shared_memory_object(bip::create_only, name.c_str(), bip::read_write,
                                            bip::permissions(kObjectPermissions));
        mMemory.truncate(bip::offset_t(kHeaderBytes) + bip::offset_t(stride) * height);
        mRegion = bip::mapped_region(mMemory, bip::read_write);
    } catch (const bip::interprocess_exception &) {
        bip::shared_memory_object::remove(name.c_str());
        close();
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
    auto *rows = static_cast<std::uint8_t *>(mRegion.get_address()) + kHeaderBytes;
    SegmentHeader *header = mHeader;
    return guarded([=]() {
        // Odd while the rows change, so readers drop what they copy meanwhile.
        const std::uint64_t frame = header->frame.load(std::memory_order_relaxed);
        header->frame.store(frame + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (std::uint32_t row = 0; row < height; ++row) {
            const std::uint32_t from = bottomUp ? height - 1 - row : row;
            std::memcpy(rows + std::size_t(row) * rowBytes, pixels + std::size_t(from) * stride, rowBytes);
        }
        header->frame.store(frame + 2, std::memory_order_release);
    });
}

bool ShareSegment::open(std::uint64_t generation)
{
    close();
    try {
        mMemory =
            bip::shared_memory_object(bip::open_only, ShareDirectory::segmentName(generation).c_str(), bip::read_only);
        if (!ShareDirectory::isOwnObject(mMemory.get_mapping_handle().handle))
            throw bip::interprocess_exception("a segment of another user");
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
    fields.known = whole && layout;
    return fields;
}

bool ShareSegment::isSound(const Fields &fields) const
{
    const std::uint64_t width = fields.width;
    const std::uint64_t height = fields.height;
    const std::uint64_t stride = fields.stride;
    return fields.known && width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && stride >= width * 4
        && fields.headerBytes >= sizeof(SegmentHeader)
        && fields.headerBytes + stride * (height - 1) + width * 4 <= mRegion.get_size();
}

bool ShareSegment::read(std::vector<std::uint8_t> &pixels, std::uint32_t &width, std::uint32_t &height,
                        std::uint64_t &frame) const
{
    // The header is read once: the copy stays inside the bounds it was
    // checked against, whatever a writer puts there meanwhile.
    const Fields fields = readHeader();
    if (!isSound(fields) || fields.frame == 0 || (fields.frame & 1) != 0)
        return false;
    const std::size_t rowBytes = std::size_t(fields.width) * 4;
    pixels.resize(rowBytes * fields.height);
    std::uint8_t *to = pixels.data();
    const auto *rows = static_cast<const std::uint8_t *>(mRegion.get_address()) + fields.headerBytes;
    const SegmentHeader *header = mHeader;
    bool unchanged = false;
    if (!guarded([&]() {
            for (std::uint32_t row = 0; row < fields.height; ++row)
                std::memcpy(to + row * rowBytes, rows + row * std::size_t(fields.stride), rowBytes);
            std::atomic_thread_fence(std::memory_order_acquire);
            unchanged = header->frame.load(std::memory_order_relaxed) == fields.frame;
        })
        || !unchanged)
        return false;
    width = fields.width;
    height = fields.height;
    frame = fields.frame;
    return true;
}

std::uint64_t ShareSegment::frameCounter() const
{
    const Fields fields = readHeader();
    return isSound(fields) ? fields.frame : 0;
}

void ShareSegment::close()
{
    mRegion = bip::mapped_region();
    mMemory = bip::shared_memory_object();
    mHeader = nullptr;
    mGeneration = 0;
    mMadeWidth = mMadeHeight = 0;
    mDamaged = false;
}

} // namespace share
