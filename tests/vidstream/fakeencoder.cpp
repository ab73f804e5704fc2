/*
 * Builds each sent frame as header, payload and zeroed trailer, and stores it; a forced failure
 * throws before any message is kept or the counter advances.
 */
#include "fakeencoder.h"

#include <cstring>
#include <new>

void FakeEncoder::consumeChanges()
{
    mFormatChanged = false;
    mAddressChanged = false;
}

void FakeEncoder::send(const void *data, uint32_t length)
{
    if (mFailNextSend) {
        mFailNextSend = false;
        throw std::bad_alloc();
    }
    std::vector<uint8_t> message(FrameHeader::headerSize + length + FrameHeader::trailerSize);
    frameHeader(length).write(message.data());
    std::memcpy(message.data() + FrameHeader::headerSize, data, length);
    mMessages.push_back(std::move(message));
    ++mFrameCounter;
}
