#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "osc/ofxOscFileDescriptor.h"

// A non-blocking IPv4 UDP socket, closed with the object. Never connected, so an ICMP error
// for an earlier datagram can't surface as a failure of a later call.
class ofxOscUdpSocket {
public:
    // Opens an unbound socket; false with `error` set to the system's reason.
    bool open(std::string& error);
    // Opens a socket bound to `port` (0: any free port) on all interfaces, with a receive buffer of some
    // seconds of datagrams; false with `error` set.
    // Without SO_REUSEADDR, so a port another socket holds can't be taken.
    bool bind(int port, std::string& error);

    bool isOpen() const;
    int fd() const;
    // The bound port, 0 when not bound.
    int localPort() const;

    // Fire and forget: a failure to send is ignored.
    // False, with errno set, when the datagram could not be handed to the network.
    bool sendTo(const char* data, std::size_t size, const sockaddr_in& destination) const;
    // One datagram into buffer: its size, or -1 with errno set (EAGAIN when none is waiting).
    ssize_t receive(char* buffer, std::size_t capacity) const;

private:
    ofxOscFileDescriptor fd_;
};
