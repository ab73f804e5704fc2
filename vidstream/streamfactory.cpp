/*
 * Maps a transport type code to the matching encoder or decoder, built with the source or output
 * Format: UDP, TCP and memory each have one pair. Any other code gives null, which callers have to
 * check.
 */
#include "streamfactory.h"

#include "memory/streamdecodermemory.h"
#include "memory/streamencodermemory.h"
#include "tcp/streamdecodertcp.h"
#include "tcp/streamencodertcp.h"
#include "udp/streamdecoderudp.h"
#include "udp/streamencoderudp.h"

std::unique_ptr<StreamEncoder> createEncoder(int type, const Format &source)
{
    switch (type) {
    case DVX_TRANSPORT_UDP:
        return std::make_unique<StreamEncoderUDP>(source);
    case DVX_TRANSPORT_TCP:
        return std::make_unique<StreamEncoderTCP>(source);
    case DVX_TRANSPORT_MEMORY:
        return std::make_unique<StreamEncoderMemory>(source);
    // An unknown code gives null rather than a default transport.
    default:
        return nullptr;
    }
}

std::unique_ptr<StreamDecoder> createDecoder(int type, const Format &output)
{
    switch (type) {
    case DVX_TRANSPORT_UDP:
        return std::make_unique<StreamDecoderUDP>(output);
    case DVX_TRANSPORT_TCP:
        return std::make_unique<StreamDecoderTCP>(output);
    case DVX_TRANSPORT_MEMORY:
        return std::make_unique<StreamDecoderMemory>(output);
    default:
        return nullptr;
    }
}
