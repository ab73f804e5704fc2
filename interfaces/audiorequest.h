#ifndef AUDIOREQUEST_H
#define AUDIOREQUEST_H

#include <QtGlobal>

// What the audio output asks of a source in one call of mixAudio: samples on
// its 48 kHz timeline, added into planar float buffers.
struct AudioRequest
{
    // First sample wanted on the output's timeline.
    qint64 start = 0;
    // Samples wanted per channel.
    qint64 count = 0;
    // Kept for the output's own use; sources do not read it.
    int reserved = 0;
    // Number of channel buffers in buffers.
    int channels = 0;
    // One buffer of count samples per channel; the source adds into them.
    float **buffers = nullptr;
    // The request's first sample maps to the source's playback position plus
    // this many samples.
    qint64 base = 0;
    // The output's gain, multiplied with the source's own volume.
    float gain = 1.0f;
};

#endif // AUDIOREQUEST_H
