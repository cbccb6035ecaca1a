#pragma once

#include <netinet/in.h>

#include <functional>
#include <memory>
#include <string>

#include "base/ofRateLimiter.h"
#include "osc/ofxOscMessage.h"
#include "osc/ofxOscUdpSocket.h"

// Sends OSC messages over UDP to one destination fixed at setup.
class ofxOscSender {
public:
    ofxOscSender() = default;
    ofxOscSender(const ofxOscSender&) = delete;
    ofxOscSender& operator=(const ofxOscSender&) = delete;
    ofxOscSender(ofxOscSender&&) = default;
    ofxOscSender& operator=(ofxOscSender&&) = default;

    // Resolves `host` (dotted IPv4 or a name) once. An empty host, a port outside 1..65535 or a
    // host that doesn't resolve: one error line naming host, port and reason, false, and from
    // then on nothing is sent.
    bool setup(const std::string& host, int port);
    bool isReady() const;

    // Sends the message in a bundle with the immediate time tag, as one datagram, without
    // waiting. A datagram the network refuses (its buffer full in a burst, a destination it can't
    // reach) is lost and counted, with one warning line a second at most. A message that doesn't
    // fit the 16,384-byte buffer is dropped with an error line.
    void sendMessage(const ofxOscMessage& message);
    // Hands every message given to sendMessage to `observer` as well, on the caller's thread, whether or not the
    // destination is set up; kept across setup. An empty function removes it.
    void setObserver(std::function<void(const ofxOscMessage&)> observer);

private:
    bool resolve(const std::string& host, int port, std::string& error);
    void reportFailedSend(int error);

    ofxOscUdpSocket socket_;
    sockaddr_in destination_{};
    std::string destinationName_;
    std::function<void(const ofxOscMessage&)> observer_;
    // Held apart so that the sender stays movable.
    std::unique_ptr<ofRateLimiter> failedSendsLog_ = std::make_unique<ofRateLimiter>();
};
