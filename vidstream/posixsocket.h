#pragma once

#include <netinet/in.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>

// One POSIX socket descriptor, closed when the object goes. Calls report
// failure by their result; errorText() says why, for the caller's log line.
class PosixSocket
{
public:
    // What a send or receive did: bytes moved, nothing possible without
    // waiting, the peer closed the connection, or an error.
    struct Transfer
    {
        enum Status
        {
            Moved,
            WouldBlock,
            Closed,
            Failed
        };
        Status status;
        size_t bytes;
    };

    PosixSocket() = default;
    ~PosixSocket();
    PosixSocket(PosixSocket &&other) noexcept;
    PosixSocket &operator=(PosixSocket &&other) noexcept;
    PosixSocket(const PosixSocket &) = delete;
    PosixSocket &operator=(const PosixSocket &) = delete;

    static PosixSocket openUdp();
    static PosixSocket openTcp();
    // The IPv4 address of a host name or dotted text and a port; false when
    // the name does not resolve.
    static bool resolve(const std::string &host, uint16_t port, sockaddr_in *address);
    // The text of the last failed call's errno.
    static std::string errorText();

    bool isOpen() const { return mDescriptor >= 0; }
    int descriptor() const { return mDescriptor; }
    void close();

    bool setNonBlocking();
    bool setReuseAddress();
    bool setReceiveBufferSize(int bytes);
    bool setSendBufferSize(int bytes);
    // Binds to every local address at the port (0 for any port).
    bool bindAny(uint16_t port);
    bool listenForConnections();
    // A waiting connection, or a closed socket when none waits.
    PosixSocket acceptConnection();
    // Starts connecting without waiting: true when connected or under way.
    bool startConnect(const sockaddr_in &address);

    // Multicast sending on the default interface with a time-to-live, looped
    // back to this machine's own members.
    bool setMulticastSending(int timeToLive);
    bool joinMulticastGroup(const in_addr &group);

    // Waits up to timeout milliseconds (-1 for ever) for the events and gives
    // the events that came (0 on time-out or error).
    short waitFor(short events, int timeout) const;

    // Never raises SIGPIPE: a closed peer is an error result.
    Transfer send(const void *data, size_t length);
    // Sends the parts one after another as one stream of bytes, in one call
    // and without gathering them first.
    Transfer sendParts(const iovec *parts, size_t count);
    Transfer sendTo(const void *data, size_t length, const sockaddr_in &to);
    // Receives what a stream has waiting, up to length bytes.
    Transfer receive(void *data, size_t length);
    // Receives one datagram; bytes is its whole length, which may exceed
    // length when it was cut.
    Transfer receiveDatagram(void *data, size_t length);

private:
    explicit PosixSocket(int descriptor);
    bool setOption(int level, int name, const void *value, unsigned length);

    int mDescriptor = -1;
};
