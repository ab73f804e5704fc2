#ifndef AUDIOBUFFERLIST_H
#define AUDIOBUFFERLIST_H

#include "interfaces/audiorequest.h"

#include <QMutex>

#include <vector>

// One decoded block of sound: `count` planar float samples per channel, the
// first at `start` on the video's 48 kHz timeline.
struct AudioBuffer
{
    qint64 start = 0;
    int count = 0;
    int channels = 0;
    // Channel after channel, `count` samples each.
    std::vector<float> samples;

    qint64 end() const { return start + count; }
    float *channel(int index) { return samples.data() + size_t(index) * size_t(count); }
    const float *channel(int index) const { return samples.data() + size_t(index) * size_t(count); }
};

// The decoded sound of a video on its 48 kHz timeline, written by the decode
// step and mixed from the audio output's own thread, both under one mutex.
// Positions wrap at the media length in samples, when that is above 0, so a
// looping video maps every pass onto the same blocks.
class AudioBufferList
{
public:
    static constexpr int SampleRate = 48000;
    // Blocks further than this behind a newly decoded one leave the list.
    static constexpr qint64 KeptSamples = 5 * SampleRate;

    // Drops the blocks more than five seconds behind the new one, then lists
    // it unless listed blocks already hold all of its samples; true when
    // listed.
    bool add(AudioBuffer block, qint64 length);
    // Drops every block; the next mix anchors the timeline anew.
    void clear();
    // The next mix anchors the timeline anew, at the playback time it is given.
    void reanchor();
    // Adds the listed sound for the request's samples into its buffers,
    // scaled by gain. An unanchored timeline first maps the request's first
    // sample to the playback time `elapsedMs` plus the request's base.
    // Allocates nothing.
    void mix(const AudioRequest &request, qint64 elapsedMs, qint64 length, float gain);
    // A copy of the listed blocks, in timeline order.
    std::vector<AudioBuffer> blocks() const;

    // out += in × gain over one run of samples; the two runs must not
    // overlap. The body works in groups of eight, which the compiler turns
    // into vector instructions at the program's optimisation level.
    static void multiplyAdd(float *__restrict out, const float *__restrict in, int count, float gain);

private:
    void updateLongest();
    // Index of the first block starting at `start` or later.
    size_t firstStartingFrom(qint64 start);

    mutable QMutex mMutex;
    // Sorted by start.
    std::vector<AudioBuffer> mBlocks;
    // The largest count listed: no block starting further back than this
    // before a position reaches it.
    int mLongest = 0;
    // Where the last mix found its first block.
    size_t mCursor = 0;
    // Timeline sample of the output at which playback position 0 lies.
    qint64 mOrigin = 0;
    bool mAnchored = false;
};

#endif // AUDIOBUFFERLIST_H
