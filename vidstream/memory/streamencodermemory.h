#pragma once

#include "memorymapping.h"
#include "streamencoder.h"

// Transport 3: writes frames into the named mapping "DVX_VID_MEM_DATA_<port>"
// for readers on this machine. The first writer of a name makes the mapping
// and removes the name when it closes; later writers attach when everything
// fits. A mapping left by a writer that went away is replaced.
class StreamEncoderMemory : public StreamEncoder
{
public:
    explicit StreamEncoderMemory(const Format &source);
    ~StreamEncoderMemory() override;

protected:
    void send(const void *data, uint32_t length) override;

private:
    // Opens or makes the mapping of the current port; false when another
    // writer's mapping of other frames is in use.
    bool openMapping();
    // Drops the mapping and its name, so the next frame makes a new one.
    void replaceMapping(const char *reason);

    MemoryMapping mMapping;
    uint16_t mMappingPort = 0;
    bool mRefusalReported = false;
};
