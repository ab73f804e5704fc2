#pragma once

#include "dvxvidstreamlib2.h"

#include <cstdint>
#include <vector>

// Small pictures and an independent reading of every pixel layout, for
// checking conversions against values worked out here rather than by the
// library.
struct Rgb
{
    int red;
    int green;
    int blue;
};

// A smooth picture (gradients), which JPEG codes well.
std::vector<Rgb> gradientPicture(int width, int height);
// Bytes of the picture in a layout: RGB565 by truncating each channel, grey as
// the green channel.
std::vector<uint8_t> packPicture(const std::vector<Rgb> &picture, uint16_t format);
// The colours that a frame in a layout carries; RGB565 widened to the
// nearest 8-bit value of each channel's share.
std::vector<Rgb> readPicture(const uint8_t *bytes, int pixels, uint16_t format);
// A whole message as a transport carries it: header, payload, three bytes.
std::vector<uint8_t> makeMessage(const Format &format, uint8_t compressed, const std::vector<uint8_t> &payload,
                                 uint8_t frameCounter = 0);
// The largest difference of any channel.
int largestDifference(const std::vector<Rgb> &a, const std::vector<Rgb> &b);
