#ifndef FFMPEGREGISTRATION_H
#define FFMPEGREGISTRATION_H

// Registers FFmpeg's devices and initialises its network layer, once per
// run, before the first media file is opened. Safe from any thread.
void registerFFmpeg();

#endif // FFMPEGREGISTRATION_H
