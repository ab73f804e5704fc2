/*
 * Wraps one POSIX IPv4 socket descriptor, with -1 meaning none, and closes it when the object is
 * destroyed or overwritten by a move. Static functions open UDP and TCP sockets and resolve host
 * names, and the setters wrap fcntl and setsockopt, reporting success as bool. Every send and
 * receive maps the system call's result and errno to a Transfer through transferOf, so callers see
 * Moved, Closed, WouldBlock or Failed.
 */
#include "posixsocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

PosixSocket::PosixSocket(int descriptor)
    : mDescriptor(descriptor)
{
}

PosixSocket::~PosixSocket()
{
    close();
}

// The moved-from object gets -1, so its destructor closes nothing.
PosixSocket::PosixSocket(PosixSocket &&other) noexcept
    : mDescriptor(std::exchange(other.mDescriptor, -1))
{
}

PosixSocket &PosixSocket::operator=(PosixSocket &&other) noexcept
{
    if (this != &other) {
        // The self check keeps a self move from closing the descriptor it would then keep.
        close();
        mDescriptor = std::exchange(other.mDescriptor, -1);
    }
    return *this;
}

PosixSocket PosixSocket::openUdp()
{
    // A failed socket() gives an object holding -1; SOCK_CLOEXEC keeps the descriptor out of
    // programs this process executes.
    return PosixSocket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
}

PosixSocket PosixSocket::openTcp()
{
    return PosixSocket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
}

bool PosixSocket::resolve(const std::string &host, uint16_t port, sockaddr_in *address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo *found = nullptr;
    // Only the first IPv4 result is used, and the port is passed as its decimal string.
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return false;
    std::memcpy(address, found->ai_addr, sizeof(sockaddr_in));
    ::freeaddrinfo(found);
    return true;
}

std::string PosixSocket::errorText()
{
    // Reads errno, so it must be called right after the failing call, before anything else sets
    // errno.
    return std::strerror(errno);
}

void PosixSocket::close()
{
    if (mDescriptor >= 0)
        ::close(mDescriptor);
    mDescriptor = -1;
}

bool PosixSocket::setNonBlocking()
{
    const int flags = ::fcntl(mDescriptor, F_GETFL);
    // Keeps the existing flags and adds O_NONBLOCK; a failed F_GETFL returns -1 and gives false
    // without changing anything.
    return flags >= 0 && ::fcntl(mDescriptor, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool PosixSocket::setOption(int level, int name, const void *value, unsigned length)
{
    return ::setsockopt(mDescriptor, level, name, value, socklen_t(length)) == 0;
}

bool PosixSocket::setReuseAddress()
{
    const int on = 1;
    return setOption(SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

bool PosixSocket::setReceiveBufferSize(int bytes)
{
    return setOption(SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

bool PosixSocket::setSendBufferSize(int bytes)
{
    return setOption(SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

bool PosixSocket::bindAny(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    // The port is converted to network byte order, and INADDR_ANY binds every local interface.
    return ::bind(mDescriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
}

bool PosixSocket::listenForConnections()
{
    return ::listen(mDescriptor, SOMAXCONN) == 0;
}

PosixSocket PosixSocket::acceptConnection()
{
    // Accepts one pending connection without asking for the peer's address; a failure gives an
    // object holding -1.
    return PosixSocket(::accept4(mDescriptor, nullptr, nullptr, SOCK_CLOEXEC));
}

bool PosixSocket::startConnect(const sockaddr_in &address)
{
    // On a non-blocking socket, connect returns EINPROGRESS while the handshake goes on;
    // completion can then be learned by waiting for POLLOUT with waitFor.
    return ::connect(mDescriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
        || errno == EINPROGRESS;
}

bool PosixSocket::setMulticastSending(int timeToLive)
{
    const in_addr anyInterface{htonl(INADDR_ANY)};
    // The TTL is cast to unsigned char, so values above 255 wrap: 300 becomes 44. Loop set to 1
    // makes this host's own receivers get the datagrams.
    const unsigned char ttl = static_cast<unsigned char>(timeToLive);
    const unsigned char loop = 1;
    return setOption(IPPROTO_IP, IP_MULTICAST_IF, &anyInterface, sizeof anyInterface)
        && setOption(IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl)
        && setOption(IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
}

bool PosixSocket::joinMulticastGroup(const in_addr &group)
{
    ip_mreq membership{};
    membership.imr_multiaddr = group;
    membership.imr_interface.s_addr = htonl(INADDR_ANY);
    return setOption(IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership);
}

short PosixSocket::waitFor(short events, int timeout) const
{
    pollfd watched{mDescriptor, events, 0};
    const int result = ::poll(&watched, 1, timeout);
    // A timeout (0) and a poll error (-1) both give 0, so callers cannot tell them apart.
    return result > 0 ? watched.revents : 0;
}

namespace {

PosixSocket::Transfer transferOf(ssize_t result, bool stream)
{
    if (result > 0)
        return {PosixSocket::Transfer::Moved, size_t(result)};
    // Zero bytes means the peer closed only for stream receives; for sends and datagrams it is an
    // empty transfer.
    if (result == 0)
        return {stream ? PosixSocket::Transfer::Closed : PosixSocket::Transfer::Moved, 0};
    // EINTR is grouped with the would-block errors, so the caller just tries again.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return {PosixSocket::Transfer::WouldBlock, 0};
    return {PosixSocket::Transfer::Failed, 0};
}

} // namespace

PosixSocket::Transfer PosixSocket::send(const void *data, size_t length)
{
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE, and
    // MSG_DONTWAIT makes this call non-blocking even on a blocking socket.
    return transferOf(::send(mDescriptor, data, length, MSG_NOSIGNAL | MSG_DONTWAIT), false);
}

PosixSocket::Transfer PosixSocket::sendParts(const iovec *parts, size_t count)
{
    msghdr message{};
    message.msg_iov = const_cast<iovec *>(parts);
    message.msg_iovlen = count;
    return transferOf(::sendmsg(mDescriptor, &message, MSG_NOSIGNAL | MSG_DONTWAIT), false);
}

PosixSocket::Transfer PosixSocket::sendTo(const void *data, size_t length, const sockaddr_in &to)
{
    // Without MSG_DONTWAIT, whether this call waits depends on setNonBlocking.
    return transferOf(
        ::sendto(mDescriptor, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&to), sizeof to), false);
}

PosixSocket::Transfer PosixSocket::receive(void *data, size_t length)
{
    return transferOf(::recv(mDescriptor, data, length, MSG_DONTWAIT), true);
}

PosixSocket::Transfer PosixSocket::receiveDatagram(void *data, size_t length)
{
    // MSG_TRUNC gives a datagram's whole length even when it did not fit.
    return transferOf(::recv(mDescriptor, data, length, MSG_DONTWAIT | MSG_TRUNC), false);
}
