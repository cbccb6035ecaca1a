// OSC messages encoded with oscpack and sent as UDP datagrams to one destination.
#include "osc/ofxOscSender.h"

#include <netdb.h>
#include <sys/socket.h>

#include <osc/OscOutboundPacketStream.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "base/ofLog.h"

namespace {

constexpr std::size_t sendBufferSize = 16384;

struct AddrinfoDeleter {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

void appendArg(osc::OutboundPacketStream& packet, const ofxOscArg& arg) {
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::string>) {
                packet << value.c_str();
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                packet << static_cast<osc::int64>(value);
            } else {
                packet << value;
            }
        },
        arg);
}

}  // namespace

bool ofxOscSender::setup(const std::string& host, int port) {
    socket_ = ofxOscUdpSocket();
    std::string error;
    destinationName_ = host + " port " + std::to_string(port);
    if (resolve(host, port, error) && socket_.open(error)) return true;
    ofLogError("ofxOscSender") << "cannot send to host '" << host << "' port " << port << ": " << error;
    socket_ = ofxOscUdpSocket();
    return false;
}

bool ofxOscSender::isReady() const { return socket_.isOpen(); }

void ofxOscSender::sendMessage(const ofxOscMessage& message) {
    if (!isReady()) return;
    std::array<char, sendBufferSize> buffer;
    try {
        osc::OutboundPacketStream packet(buffer.data(), buffer.size());
        packet << osc::BeginBundleImmediate << osc::BeginMessage(message.getAddress().c_str());
        for (const ofxOscArg& arg : message.getArgs()) appendArg(packet, arg);
        packet << osc::EndMessage << osc::EndBundle;
        if (!socket_.sendTo(packet.Data(), packet.Size(), destination_)) reportFailedSend(errno);
    } catch (const osc::OutOfBufferMemoryException&) {
        ofLogError("ofxOscSender") << message.getAddress() << ": message larger than the " << sendBufferSize
                                   << "-byte send buffer, dropped";
    }
}

void ofxOscSender::reportFailedSend(int error) {
    if (const std::uint64_t lost = failedSendsLog_->record()) {
        ofLogWarning("ofxOscSender") << "cannot send to " << destinationName_ << ": " << std::strerror(error) << " ("
                                     << lost << (lost == 1 ? " message" : " messages") << " lost)";
    }
}

bool ofxOscSender::resolve(const std::string& host, int port, std::string& error) {
    if (host.empty()) {
        error = "empty host name";
        return false;
    }
    if (port < 1 || port > 65535) {
        error = "port out of range (1..65535)";
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (const int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &found); status != 0) {
        error = ::gai_strerror(status);
        return false;
    }
    const std::unique_ptr<addrinfo, AddrinfoDeleter> list(found);
    std::memcpy(&destination_, list->ai_addr, sizeof destination_);
    destination_.sin_port = htons(static_cast<std::uint16_t>(port));
    return true;
}
