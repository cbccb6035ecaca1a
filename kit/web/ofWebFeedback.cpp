// The coalesced feedback the web pages follow.
#include "web/ofWebFeedback.h"

// Keeps one slot per address in a vector, found through a map of indices that stay valid because
// slots are never removed. Each publish raises the generation, so a reader can tell whether a new
// snapshot is worth copying.
void ofWebFeedback::publish(const ofxOscMessage& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = slotOf_.find(message.getAddress());
    if (found != slotOf_.end()) {
        latest_[found->second] = message;
    } else {
        slotOf_.emplace(message.getAddress(), latest_.size());
        latest_.push_back(message);
    }
    ++generation_;
}

std::uint64_t ofWebFeedback::generation() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return generation_;
}

std::uint64_t ofWebFeedback::snapshot(std::vector<ofxOscMessage>& out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied under the same lock as the generation returned, so the two belong together.
    out = latest_;
    return generation_;
}
