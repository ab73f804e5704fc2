#pragma once

#include "packetset.h"
#include "posixsocket.h"
#include "streamencoder.h"

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/thread.hpp>

#include <array>

// Transport 1: cuts every frame into datagrams that a sender thread of its own
// sends to the multicast group 226.0.0.1 at the destination port. Two packet
// sets take turns, so encode() never waits for the network: the set being
// sent is never written, and a newer frame replaces the one that waits.
class StreamEncoderUDP : public StreamEncoder
{
public:
    explicit StreamEncoderUDP(const Format &source);
    ~StreamEncoderUDP() override;

    // The sender loop, run by the sender thread.
    void operator()();

protected:
    void send(const void *data, uint32_t length) override;

private:
    // Re-opens the socket for the current port; under mMutex.
    bool openSocket();
    void sendSet(const PacketSet &set);

    boost::condition_variable mSetReady;
    std::array<PacketSet, 2> mSets;
    size_t mWriteSet = 0; // the set encode() fills; the sender holds the other
    bool mStopping = false;
    bool mSendFailureReported = false;
    PosixSocket mSocket;
    sockaddr_in mGroup{};
    boost::thread mThread; // last: started once everything else is made
};
