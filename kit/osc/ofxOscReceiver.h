#pragma once

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "osc/ofxOscMessage.h"
#include "base/ofRateLimiter.h"
#include "osc/ofxOscStopSignal.h"
#include "osc/ofxOscUdpSocket.h"

// Listens for OSC on a UDP port. A listener thread receives and decodes each datagram and
// queues its messages; the main thread drains the queue. Only the queue is shared.
class ofxOscReceiver {
public:
    static constexpr std::size_t maxQueuedMessages = 100000;

    ofxOscReceiver();
    // A smaller bound than maxQueuedMessages lets tests fill the queue.
    explicit ofxOscReceiver(std::size_t queueBound);
    // Stops the listener and waits for its thread.
    ~ofxOscReceiver();
    ofxOscReceiver(const ofxOscReceiver&) = delete;
    ofxOscReceiver& operator=(const ofxOscReceiver&) = delete;

    // Listens on UDP `port` (0: any free port, see getPort) on all IPv4 interfaces. A running
    // listener is stopped and its socket closed first, so the same port can be taken again.
    // Queued messages are kept. On failure: one error line naming the port and the reason,
    // false, and nothing is received until a later setup succeeds.
    bool setup(int port);
    // As setup, but a failure is the caller's to report: false with the reason in `error`.
    bool setup(int port, std::string& error);
    // True while the listener runs: false before setup, after a failed one, and once the listener has ended on
    // an error of its own (it says why in one line).
    bool isListening() const;
    // The port listened on, 0 when not listening.
    int getPort() const;

    bool hasWaitingMessages() const;
    std::size_t queuedCount() const;
    // Takes the oldest queued message; false when there is none.
    bool getNextMessage(ofxOscMessage* message);
    bool getNextMessage(ofxOscMessage& message);
    // Messages dropped because the queue was full.
    std::uint64_t getDroppedCount() const;

    // Decodes one datagram and queues its messages, or reports it dropped: what the listener does with
    // every datagram it receives, open to feeding datagrams without a socket. May run alongside the
    // listener and alongside setup.
    void receiveDatagram(const char* data, std::size_t size);
    // Queues messages decoded elsewhere (moved from `messages`), as receiveDatagram does its own.
    void enqueue(std::vector<ofxOscMessage>& messages);

private:
    void stop();
    void listen();
    void readSocket();
    void reportDroppedDatagram(const std::string& reason);

    const std::size_t queueBound_;
    mutable std::mutex mutex_;
    std::deque<ofxOscMessage> queue_;
    std::uint64_t droppedCount_ = 0;

    // Set up and torn down by the main thread only while no listener runs.
    ofxOscUdpSocket socket_;
    ofxOscStopSignal stopSignal_;
    std::thread listener_;
    // Read by receiveDatagram's log lines, which may run on another thread while setup binds a new port.
    std::atomic<int> port_{0};
    // Set by the listener when it ends on an error rather than on the stop signal.
    std::atomic<bool> listenerFailed_{false};

    // The listener's own.
    std::vector<char> datagram_;
    // Locked on their own, as every caller of receiveDatagram uses them.
    ofRateLimiter droppedDatagramsLog_;
    ofRateLimiter queueFullLog_;
};
