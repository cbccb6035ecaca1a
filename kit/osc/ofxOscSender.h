#pragma once

#include <netinet/in.h>

#include <string>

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
    // waiting; send failures are ignored. A message that doesn't fit the 16,384-byte buffer is
    // dropped with an error line.
    void sendMessage(const ofxOscMessage& message);

private:
    bool resolve(const std::string& host, int port, std::string& error);

    ofxOscUdpSocket socket_;
    sockaddr_in destination_{};
};
