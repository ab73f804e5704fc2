/*
 * Builds small test pictures and packs them into, or reads them back from, each pixel layout by
 * hand, so that tests can check the library's conversions against values worked out independently.
 * gradientPicture produces pixels, packPicture turns them into frame bytes, readPicture widens
 * frame bytes back to 8-bit colours, and largestDifference compares two pictures channel by
 * channel. makeMessage wraps a payload in a frame header so a decoder can be fed directly.
 */
#include "testimages.h"

#include "frames/frameheader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

std::vector<Rgb> gradientPicture(int width, int height)
{
    std::vector<Rgb> picture;
    // Pixels are stored row by row. std::max(1, ...) keeps a one-pixel side from dividing by zero;
    // for width 4, red runs 0, 85, 170, 255.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.push_back({x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1),
                               (x + y) * 255 / std::max(1, width + height - 2)});
    return picture;
}

std::vector<uint8_t> packPicture(const std::vector<Rgb> &picture, uint16_t format)
{
    std::vector<uint8_t> bytes;
    for (const Rgb &p : picture) {
        switch (format) {
        case DVX_FORMAT_RGB565: {
            // Keeps the top 5, 6 and 5 bits of red, green and blue. White gives 31<<11 | 63<<5 |
            // 31 = 0xFFFF, stored low byte first.
            const int word = ((p.red >> 3) << 11) | ((p.green >> 2) << 5) | (p.blue >> 3);
            bytes.insert(bytes.end(), {uint8_t(word & 255), uint8_t(word >> 8)});
            break;
        }
        case DVX_FORMAT_RGB:
            bytes.insert(bytes.end(), {uint8_t(p.red), uint8_t(p.green), uint8_t(p.blue)});
            break;
        case DVX_FORMAT_RGBX:
            bytes.insert(bytes.end(), {uint8_t(p.red), uint8_t(p.green), uint8_t(p.blue), 0x5A});
            break;
        // Grey and any unknown code use one byte per pixel, taken from green.
        default:
            bytes.push_back(uint8_t(p.green));
        }
    }
    return bytes;
}

std::vector<Rgb> readPicture(const uint8_t *bytes, int pixels, uint16_t format)
{
    std::vector<Rgb> picture;
    for (int i = 0; i < pixels; ++i) {
        switch (format) {
        case DVX_FORMAT_RGB565: {
            // Each 5- or 6-bit field is scaled back to 0..255 and rounded. A red field of 12 gives
            // 12 * 255 / 31 = 98.7, which is read as 99.
            const int word = bytes[2 * i] | (bytes[2 * i + 1] << 8);
            const int red = word >> 11, green = (word >> 5) & 63, blue = word & 31;
            picture.push_back({int(std::lround(red * 255.0 / 31.0)), int(std::lround(green * 255.0 / 63.0)),
                               int(std::lround(blue * 255.0 / 31.0))});
            break;
        }
        case DVX_FORMAT_RGB:
            picture.push_back({bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]});
            break;
        case DVX_FORMAT_RGBX:
            picture.push_back({bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2]});
            break;
        default:
            picture.push_back({bytes[i], bytes[i], bytes[i]});
        }
    }
    return picture;
}

std::vector<uint8_t> makeMessage(const Format &format, uint8_t compressed, const std::vector<uint8_t> &payload,
                                 uint8_t frameCounter)
{
    FrameHeader header;
    header.setStreamFormat(format);
    header.compressed = compressed;
    header.frameCounter = frameCounter;
    header.frameSize = uint32_t(payload.size());
    // The vector starts zero-filled. The header goes at the front and the payload right after it;
    // the trailer space is not touched here.
    std::vector<uint8_t> message(FrameHeader::headerSize + payload.size() + FrameHeader::trailerSize);
    header.write(message.data());
    std::copy(payload.begin(), payload.end(), message.begin() + FrameHeader::headerSize);
    return message;
}

int largestDifference(const std::vector<Rgb> &a, const std::vector<Rgb> &b)
{
    // 256 is larger than any difference between 0..255 values, so pictures of different sizes fail
    // every tolerance.
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max({largest, std::abs(a[i].red - b[i].red), std::abs(a[i].green - b[i].green),
                            std::abs(a[i].blue - b[i].blue)});
    return largest;
}
