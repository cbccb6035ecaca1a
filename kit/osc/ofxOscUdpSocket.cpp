// A UDP socket owned by value: bind, send, receive.
#include "osc/ofxOscUdpSocket.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {
// Seconds of a busy controller's datagrams: a listener held up for a moment (a loaded machine) finds them
// waiting rather than dropped by the kernel. The system may grant less (net.core.rmem_max).
constexpr int receiveBufferBytes = 4 << 20;
}  // namespace

bool ofxOscUdpSocket::open(std::string& error) {
    fd_ = ofxOscFileDescriptor(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd_.isOpen()) error = std::strerror(errno);
    return fd_.isOpen();
}

bool ofxOscUdpSocket::bind(int port, std::string& error) {
    if (port < 0 || port > 65535) {
        error = "port out of range";
        return false;
    }
    if (!open(error)) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
        return true;
    }
    error = std::strerror(errno);
    fd_ = ofxOscFileDescriptor();
    return false;
}

bool ofxOscUdpSocket::isOpen() const { return fd_.isOpen(); }

int ofxOscUdpSocket::fd() const { return fd_.get(); }

int ofxOscUdpSocket::localPort() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

bool ofxOscUdpSocket::sendTo(const char* data, std::size_t size, const sockaddr_in& destination) const {
    return ::sendto(fd_.get(), data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&destination),
                    sizeof destination) >= 0;
}

ssize_t ofxOscUdpSocket::receive(char* buffer, std::size_t capacity) const {
    return ::recv(fd_.get(), buffer, capacity, 0);
}
