#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "osc/ofxOscMessage.h"

// The latest message of each address that the instrument sent its controller, for the pages: the frame
// thread publishes, the server's thread takes a copy when it has changed. Older values of an address are
// replaced, never queued, so the store holds one message per address however slow the pages.
class ofWebFeedback {
public:
    // Keeps `message` as its address's latest. Lock held for one copy; the address's slot is reused.
    void publish(const ofxOscMessage& message);
    // The generation of the latest publish (0: none yet).
    std::uint64_t generation() const;
    // Copies every address's latest message, in the order first published, into `out`; returns the
    // generation copied.
    std::uint64_t snapshot(std::vector<ofxOscMessage>& out) const;

private:
    mutable std::mutex mutex_;
    std::vector<ofxOscMessage> latest_;
    std::unordered_map<std::string, std::size_t> slotOf_;
    std::uint64_t generation_ = 0;
};
