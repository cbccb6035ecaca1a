// OSC messages sent as UDP datagrams to one destination, and shown to an observer.
#include "osc/ofxOscSender.h"

#include <netdb.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/ofLog.h"
#include "osc/ofxOscEncode.h"

namespace {

// The buffer lives on sendMessage's stack, so this size is also stack space used by each send.
constexpr std::size_t sendBufferSize = 16384;

struct AddrinfoDeleter {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

}  // namespace

bool ofxOscSender::setup(const std::string& host, int port) {
    // Dropping the old socket first makes a failed setup leave isReady() false, rather than
    // sending on to the previous destination.
    socket_ = ofxOscUdpSocket();
    std::string error;
    destinationName_ = host + " port " + std::to_string(port);
    // The socket is opened only once the host has resolved, so an open socket implies a filled
    // destination_.
    if (resolve(host, port, error) && socket_.open(error)) return true;
    ofLogError("ofxOscSender") << "cannot send to host '" << host << "' port " << port << ": " << error;
    socket_ = ofxOscUdpSocket();
    return false;
}

bool ofxOscSender::isReady() const { return socket_.isOpen(); }

void ofxOscSender::sendMessage(const ofxOscMessage& message) {
    // Called before the readiness test, so the observer also sees messages that are then dropped
    // or fail to send.
    if (observer_) observer_(message);
    if (!isReady()) return;
    std::array<char, sendBufferSize> buffer;
    const std::size_t size = ofxOscEncodeBundle(&message, 1, buffer.data(), buffer.size());
    if (size == 0) {
        ofLogError("ofxOscSender") << message.getAddress() << ": message larger than the " << sendBufferSize
                                   << "-byte send buffer, dropped";
    } else if (!socket_.sendTo(buffer.data(), size, destination_)) {
        // errno is passed on straight away, before another call can overwrite it.
        reportFailedSend(errno);
    }
}

void ofxOscSender::setObserver(std::function<void(const ofxOscMessage&)> observer) { observer_ = std::move(observer); }

void ofxOscSender::reportFailedSend(int error) {
    // Failures held back are added to the next line written, so `lost` can exceed 1 although each
    // call records one message.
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
    // Restricting the lookup to AF_INET makes the results sockaddr_in, which the memcpy into
    // destination_ below relies on.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (const int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &found); status != 0) {
        error = ::gai_strerror(status);
        return false;
    }
    // Frees the whole result list on return; it is taken over only after success, when getaddrinfo
    // has filled it.
    const std::unique_ptr<addrinfo, AddrinfoDeleter> list(found);
    // Only the first address found is used. The lookup named no service, so the port is filled in
    // separately, in network byte order; the range check above keeps the 16-bit cast from
    // wrapping, as 65537 would to 1.
    std::memcpy(&destination_, list->ai_addr, sizeof destination_);
    destination_.sin_port = htons(static_cast<std::uint16_t>(port));
    return true;
}
