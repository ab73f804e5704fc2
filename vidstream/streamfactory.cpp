#include "streamfactory.h"

#include "streamdecoder.h"
#include "streamencoder.h"

// Each transport (DVX_TRANSPORT_UDP, DVX_TRANSPORT_TCP, DVX_TRANSPORT_MEMORY)
// gets its case here when it is built; until then every code makes nothing.

std::unique_ptr<StreamEncoder> createEncoder(int type, const Format &source)
{
    switch (type) {
    default:
        (void)source;
        return nullptr;
    }
}

std::unique_ptr<StreamDecoder> createDecoder(int type, const Format &output)
{
    switch (type) {
    default:
        (void)output;
        return nullptr;
    }
}
