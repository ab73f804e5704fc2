#ifndef SHARERECEIVER_H
#define SHARERECEIVER_H

#include "sharesegment.h"
#include "sharesender.h"

#include <cstdint>
#include <string>
#include <vector>

namespace share {

// Receives the frames of one named sender. It looks the sender up whenever
// no new frame has come, so it follows the sender when it is made again
// under the same name, at any size. The texture calls need a current OpenGL
// context.
class ShareReceiver
{
public:
    ShareReceiver() = default;
    ~ShareReceiver();
    ShareReceiver(const ShareReceiver &) = delete;
    ShareReceiver &operator=(const ShareReceiver &) = delete;

    // Remembers the name; true with the sender's size when it is running.
    bool open(const std::string &name, std::uint32_t &width, std::uint32_t &height);
    // Copies the sender's newest whole frame: rows of width * 4 RGBA bytes,
    // top row first. False when the sender is gone, its segment is damaged or
    // it has sent nothing yet.
    bool receivePixels(std::vector<std::uint8_t> &pixels, std::uint32_t &width, std::uint32_t &height);
    // Brings the newest frame into the receiver's own texture (row 0 is the
    // top row); a frame already there is not uploaded again.
    bool receiveTexture(std::uint32_t &width, std::uint32_t &height);
    // Binds the texture to GL_TEXTURE_2D of the active unit, and unbinds it.
    void bind();
    void unbind();
    // Closes the segment and deletes the texture (when a context is current).
    void release();

    ShareGLuint texture() const { return mTexture; }
    // The frame counter of the frame last received.
    std::uint64_t frame() const { return mFrame; }

private:
    // Maps the segment the directory names for the sender now.
    bool follow();

    std::string mName;
    ShareSegment mSegment;
    std::vector<std::uint8_t> mPixels;
    std::uint64_t mFrame = 0;
    std::uint64_t mUploadedGeneration = 0;
    std::uint64_t mUploadedFrame = 0;
    ShareGLuint mTexture = 0;
    std::uint32_t mTextureWidth = 0;
    std::uint32_t mTextureHeight = 0;
};

} // namespace share

#endif // SHARERECEIVER_H
