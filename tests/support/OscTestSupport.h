#pragma once

#include "TestSupport.h"
#include <arpa/inet.h>
#include <poll.h>

#include <osc/OscOutboundPacketStream.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "osc/ofxOscMessage.h"
#include "osc/ofxOscReceiver.h"
#include "osc/ofxOscUdpSocket.h"

namespace osctest {

constexpr auto patience = testPatience;
using ::eventually;

// Bytes laid out by hand, for datagrams that oscpack would never encode.
class RawDatagram {
public:
    // As given, no terminator or padding.
    RawDatagram& text(std::string_view s) {
        bytes_.append(s);
        return *this;
    }
    // NUL-terminated and NUL-padded to 4, as OSC strings are.
    RawDatagram& padded(std::string_view s) {
        bytes_.append(s);
        bytes_.append(4 - s.size() % 4, '\0');
        return *this;
    }
    RawDatagram& int32(std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<char>(value >> shift));
        return *this;
    }
    // A bundle element: its size, then its bytes.
    RawDatagram& element(const RawDatagram& content) {
        int32(static_cast<std::uint32_t>(content.bytes_.size()));
        return text(content.bytes_);
    }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

inline RawDatagram bundleHeader() { return RawDatagram().padded("#bundle").int32(0).int32(1); }

// A packet written with oscpack.
inline std::string encode(const std::function<void(osc::OutboundPacketStream&)>& write) {
    std::vector<char> buffer(70000);
    osc::OutboundPacketStream packet(buffer.data(), buffer.size());
    write(packet);
    return std::string(packet.Data(), packet.Size());
}

inline sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// A UDP port free when asked, for a setup file to name: found by binding port 0, then let go.
inline int freeUdpPort() {
    ofxOscUdpSocket probe;
    std::string error;
    return probe.bind(0, error) ? probe.localPort() : 0;
}

inline void sendDatagram(int port, const std::string& bytes) {
    ofxOscUdpSocket socket;
    std::string error;
    if (socket.open(error)) socket.sendTo(bytes.data(), bytes.size(), loopback(port));
}

// The next datagram on socket, or nothing when none comes in time.
inline std::optional<std::string> receiveDatagram(const ofxOscUdpSocket& socket) {
    pollfd fd{socket.fd(), POLLIN, 0};
    const int timeoutMs = static_cast<int>(std::chrono::milliseconds(patience).count());
    if (::poll(&fd, 1, timeoutMs) != 1) return std::nullopt;
    std::vector<char> buffer(65536);
    const ssize_t size = socket.receive(buffer.data(), buffer.size());
    if (size < 0) return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(size));
}

// Drains the receiver until `count` messages have come or patience runs out.
inline std::vector<ofxOscMessage> takeMessages(ofxOscReceiver& receiver, std::size_t count) {
    std::vector<ofxOscMessage> taken;
    eventually([&] {
        ofxOscMessage message;
        while (taken.size() < count && receiver.getNextMessage(message)) taken.push_back(message);
        return taken.size() == count;
    });
    return taken;
}

inline ofxOscMessage makeMessage(const std::string& address) {
    ofxOscMessage message;
    message.setAddress(address);
    return message;
}

}  // namespace osctest
