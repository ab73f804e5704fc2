/*
 * Keeps decoded sound blocks sorted by their start on a 48 kHz timeline and mixes them into the
 * audio output's request buffers, with every public entry point holding mMutex. Adding a block
 * first prunes blocks too far behind it, then inserts it only if the listed blocks do not already
 * cover it, and finally recomputes the longest block length. Mixing first anchors the timeline to
 * the playback clock if it is unanchored. It then finds the first block that can overlap the
 * request by starting the search one longest block before the position, and multiply-adds each
 * overlapping span channel by channel.
 */
#include "audiobufferlist.h"

#include <algorithm>

namespace {

// A signed distance on the timeline, wrapped at the media length when there is one.
qint64 wrapped(qint64 distance, qint64 length)
{
    // Mostly within one length already, which spares the division.
    if (length <= 0 || (distance >= 0 && distance < length))
        return distance;
    // The C++ remainder keeps the sign of the distance: with length 100, 250 becomes 50 while −10
    // stays −10, so a block ahead of the reference keeps a negative distance.
    return distance % length;
}

} // namespace

void AudioBufferList::multiplyAdd(float *__restrict out, const float *__restrict in, int count, float gain)
{
    int k = 0;
    // With count 20, two groups of eight cover samples 0–15 and the tail loop adds the remaining 4
    // one at a time.
    for (; k + 8 <= count; k += 8) {
        for (int j = 0; j < 8; ++j)
            out[k + j] += in[k + j] * gain;
    }
    for (; k < count; ++k)
        out[k] += in[k] * gain;
}

bool AudioBufferList::add(AudioBuffer block, qint64 length)
{
    QMutexLocker lock(&mMutex);
    mBlocks.erase(std::remove_if(mBlocks.begin(), mBlocks.end(),
                                 [&](const AudioBuffer &listed) {
                                     // Only blocks more than KeptSamples (240000) behind the new
                                     // start are dropped. For example, a listed block at 50000
                                     // goes when a block at 300000 arrives, because 250000 >
                                     // 240000, while blocks ahead of it are never dropped here.
                                     return wrapped(block.start - listed.start, length) > KeptSamples;
                                 }),
                  mBlocks.end());
    qint64 covered = 0;
    for (const AudioBuffer &listed : mBlocks)
        covered += std::max<qint64>(0, std::min(listed.end(), block.end()) - std::max(listed.start, block.start));
    const bool listing = covered < block.count;
    if (listing) {
        // upper_bound puts the block after any listed block with the same start, which keeps
        // mBlocks sorted by start.
        const auto at = std::upper_bound(mBlocks.begin(), mBlocks.end(), block.start,
                                         [](qint64 start, const AudioBuffer &listed) { return start < listed.start; });
        mBlocks.insert(at, std::move(block));
    }
    // Recomputed in full because pruning may have removed the block that was longest.
    updateLongest();
    return listing;
}

void AudioBufferList::clear()
{
    QMutexLocker lock(&mMutex);
    mBlocks.clear();
    mLongest = 0;
    mAnchored = false;
}

void AudioBufferList::reanchor()
{
    QMutexLocker lock(&mMutex);
    mAnchored = false;
}

void AudioBufferList::mix(const AudioRequest &request, qint64 elapsedMs, qint64 length, float gain)
{
    QMutexLocker lock(&mMutex);
    if (!mAnchored) {
        // elapsedMs converts to samples at 48 per millisecond (2000 ms → 96000 samples), and the
        // origin is set so that request.start minus base lines up with that playback time.
        mOrigin = (request.start - request.base) - qint64(double(elapsedMs) * (SampleRate / 1000.0));
        // The anchor is set even when the checks below return early, so a silent or empty request
        // still fixes the timeline.
        mAnchored = true;
    }
    if (gain == 0.0f || request.count <= 0 || !request.buffers)
        return;
    const qint64 position = wrapped(request.start - mOrigin, length);
    const qint64 end = position + request.count;
    // No block is longer than mLongest, so a block starting at position − mLongest or earlier ends
    // at or before position. With position 10000 and mLongest 1024, the search starts at blocks
    // starting from 8977.
    auto block = mBlocks.begin() + firstStartingFrom(position - mLongest + 1);
    qint64 added = 0;
    // The loop stops at the first block starting past the request, or once as many samples as
    // requested have been added.
    for (; block != mBlocks.end() && block->start < end && added < request.count; ++block) {
        const qint64 from = std::max(block->start, position);
        const qint64 count = std::min(block->end(), end) - from;
        if (count <= 0)
            continue;
        // The mix uses only the channels both sides have; extra request channels get nothing and
        // extra block channels are skipped.
        const int channels = std::min(request.channels, block->channels);
        for (int c = 0; c < channels; ++c)
            multiplyAdd(request.buffers[c] + (from - position), block->channel(c) + (from - block->start), int(count),
                        gain);
        added += count;
    }
}

size_t AudioBufferList::firstStartingFrom(qint64 start)
{
    // The output asks for one run after another, so the answer is mostly
    // where the last one was or a block or two on.
    const size_t size = mBlocks.size();
    // mCursor may point past the end after blocks were pruned, so it is clamped to the list size.
    size_t index = std::min(mCursor, size);
    // If the block just before the cursor already starts at or after the target, the cursor is
    // past the answer, as after a seek back, and the search restarts at 0.
    if (index > 0 && mBlocks[index - 1].start >= start)
        index = 0;
    for (int steps = 0; index < size && mBlocks[index].start < start; ++index) {
        // After four linear steps, the rest of the list is searched by bisection, so a large jump
        // ahead costs a logarithmic search instead of a long walk.
        if (++steps > 4) {
            index = size_t(std::lower_bound(mBlocks.begin() + index, mBlocks.end(), start,
                                            [](const AudioBuffer &listed, qint64 from) { return listed.start < from; })
                           - mBlocks.begin());
            break;
        }
    }
    mCursor = index;
    return index;
}

std::vector<AudioBuffer> AudioBufferList::blocks() const
{
    QMutexLocker lock(&mMutex);
    return mBlocks;
}

void AudioBufferList::updateLongest()
{
    mLongest = 0;
    // A full scan after every add, since pruning can remove the previous maximum.
    for (const AudioBuffer &listed : mBlocks)
        mLongest = std::max(mLongest, listed.count);
}
