#pragma once

#include "streamencoder.h"

#include <cstdint>
#include <vector>

// A transport that keeps every message it would send: header, payload and
// the three trailing bytes, as a TCP message.
class FakeEncoder : public StreamEncoder
{
public:
    using StreamEncoder::StreamEncoder;

    const std::vector<std::vector<uint8_t>> &messages() const { return mMessages; }
    bool formatChanged() const { return mFormatChanged; }
    bool addressChanged() const { return mAddressChanged; }
    bool isReady() const { return mReady; }
    // What a transport does once it has acted on the changes.
    void consumeChanges();
    // Makes the next send throw, as an allocation failure would.
    void failNextSend() { mFailNextSend = true; }

protected:
    void send(const void *data, uint32_t length) override;

private:
    std::vector<std::vector<uint8_t>> mMessages;
    bool mFailNextSend = false;
};
