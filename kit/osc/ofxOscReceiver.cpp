// The OSC listener thread and the queue it fills for the frame loop.
#include "osc/ofxOscReceiver.h"

#include <poll.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>

#include "base/ofLog.h"
#include "osc/ofxOscDecode.h"

namespace {
// Larger than any UDP payload over IPv4 (65,507 bytes), so no datagram is cut short.
constexpr std::size_t datagramCapacity = 65536;
}

ofxOscReceiver::ofxOscReceiver() : ofxOscReceiver(maxQueuedMessages) {}

// The receive buffer is allocated once here and reused for each datagram the listener reads.
ofxOscReceiver::ofxOscReceiver(std::size_t queueBound) : queueBound_(queueBound), datagram_(datagramCapacity) {}

ofxOscReceiver::~ofxOscReceiver() { stop(); }

bool ofxOscReceiver::setup(int port) {
    std::string error;
    if (setup(port, error)) return true;
    ofLogError("ofxOscReceiver") << "cannot listen on UDP port " << port << ": " << error;
    return false;
}

bool ofxOscReceiver::setup(int port, std::string& error) {
    stop();
    // Both descriptors must exist before the thread starts, because listen() copies their numbers
    // once and polls those for its whole life.
    if (socket_.bind(port, error) && stopSignal_.open(error)) {
        // Asks the socket rather than keeping `port`, which may be 0 for a port chosen by the
        // system.
        port_ = socket_.localPort();
        try {
            listener_ = std::thread(&ofxOscReceiver::listen, this);
            return true;
        } catch (const std::system_error& e) {
            error = e.what();
        }
    }
    // Also reached when the socket was bound but the signal or the thread failed; it releases the
    // port and sets port_ back to 0.
    stop();
    return false;
}

// A listener that ended on an error stays joinable until stop() joins it, so joinable() alone
// would still report it as running.
bool ofxOscReceiver::isListening() const { return listener_.joinable() && !listenerFailed_; }

int ofxOscReceiver::getPort() const { return port_; }

std::size_t ofxOscReceiver::queuedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

bool ofxOscReceiver::hasWaitingMessages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !queue_.empty();
}

bool ofxOscReceiver::getNextMessage(ofxOscMessage* message) { return message != nullptr && getNextMessage(*message); }

bool ofxOscReceiver::getNextMessage(ofxOscMessage& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return false;
    // Moves the message out under the lock, leaving an empty shell that pop_front then removes.
    message = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

std::uint64_t ofxOscReceiver::getDroppedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return droppedCount_;
}

// The order matters: the signal wakes the listener from its endless poll, join waits until it has
// left, and only then are the descriptors it polls replaced. Replacing them earlier could leave it
// polling a closed or reused number. With no thread running this only resets the state, and queued
// messages are left in place.
void ofxOscReceiver::stop() {
    if (listener_.joinable()) {
        stopSignal_.raise();
        listener_.join();
    }
    socket_ = ofxOscUdpSocket();
    stopSignal_ = ofxOscStopSignal();
    port_ = 0;
    listenerFailed_ = false;
}

void ofxOscReceiver::listen() {
    pollfd fds[] = {{socket_.fd(), POLLIN, 0}, {stopSignal_.fd(), POLLIN, 0}};
    // One datagram per wake-up, so the stop signal is seen even while datagrams keep coming.
    for (;;) {
        // No timeout: the thread sleeps until a datagram or the stop signal arrives, which is why
        // stop() has to raise the signal before joining.
        const int ready = ::poll(fds, 2, -1);
        // A system signal interrupted the wait; that is no failure of the socket, so poll again.
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || ((fds[0].revents | fds[1].revents) & POLLNVAL)) {
            const char* reason = ready < 0 ? std::strerror(errno) : "the socket was closed";
            ofLogError("ofxOscReceiver") << "stopped listening on UDP port " << port_ << ": " << reason;
            listenerFailed_ = true;
            return;
        }
        // Tested before the socket, so a stop wins over datagrams still waiting, which are then
        // left unread.
        if (fds[1].revents != 0) return;
        // Any event counts, not just POLLIN: poll also reports POLLERR unasked, and reading
        // collects the pending error, which would otherwise wake the loop again at once.
        if (fds[0].revents != 0) readSocket();
    }
}

void ofxOscReceiver::readSocket() {
    // A size of 0 is a real, empty UDP datagram; it goes on to the decoder, which refuses it and
    // has it reported. EAGAIN, EWOULDBLOCK and EINTR mean there was nothing to take this time, so
    // they are not counted as drops.
    const ssize_t size = socket_.receive(datagram_.data(), datagram_.size());
    if (size >= 0) {
        receiveDatagram(datagram_.data(), static_cast<std::size_t>(size));
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        reportDroppedDatagram(std::string("receive failed: ") + std::strerror(errno));
    }
}

void ofxOscReceiver::receiveDatagram(const char* data, std::size_t size) {
    // Nothing from one datagram, not even running out of memory, may end the listener.
    try {
        // Local to the call, so that several threads can decode at once and meet only at the
        // queue's lock.
        std::vector<ofxOscMessage> decoded;
        std::string error;
        if (ofxOscDecodeDatagram(data, size, decoded, error)) {
            enqueue(decoded);
        } else {
            reportDroppedDatagram(error);
        }
    } catch (const std::exception& e) {
        reportDroppedDatagram(e.what());
    }
}

void ofxOscReceiver::enqueue(std::vector<ofxOscMessage>& messages) {
    std::uint64_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (ofxOscMessage& message : messages) {
            // When full, the queue keeps what it has and the newcomers are lost. With a bound of 3
            // and 2 queued, a bundle of 2 messages queues its first and drops its second.
            if (queue_.size() < queueBound_) {
                queue_.push_back(std::move(message));
            } else {
                ++dropped;
            }
        }
        droppedCount_ += dropped;
    }
    // The lock is released by now, so writing the log line doesn't hold up the thread draining the
    // queue.
    if (dropped == 0) return;
    if (const std::uint64_t count = queueFullLog_.record(dropped)) {
        ofLogWarning("ofxOscReceiver") << "queue full (" << queueBound_ << " messages): dropped " << count
                                       << " message(s) from UDP port " << port_ << " since the last report";
    }
}

void ofxOscReceiver::reportDroppedDatagram(const std::string& reason) {
    // The count covers the datagrams since the last line, but only the latest reason is kept.
    if (const std::uint64_t count = droppedDatagramsLog_.record()) {
        ofLogWarning("ofxOscReceiver") << "dropped " << count << " bad datagram(s) on UDP port " << port_
                                       << " since the last report; latest: " << reason;
    }
}
