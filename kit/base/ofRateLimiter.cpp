// At most one log line per interval for a repeated event, with the count of those held back.
#include "base/ofRateLimiter.h"

#include <utility>

ofRateLimiter::ofRateLimiter(Clock::duration interval) : interval_(interval) {}

std::uint64_t ofRateLimiter::record(std::uint64_t events, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ += events;
    if (now < nextLine_) return 0;
    nextLine_ = now + interval_;
    return std::exchange(pending_, 0);
}

std::string ofHeldBack(std::uint64_t count) {
    return count > 1 ? " (" + std::to_string(count - 1) + " more like it since the last)" : "";
}
