#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

// Keeps a repeated log line to at most one per interval, so a flood of bad input can't flood
// the log: events in between are counted and reported with the next line that is let through.
class ofRateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    explicit ofRateLimiter(Clock::duration interval = std::chrono::seconds(1));

    // Counts `events` more. When a line is due, returns how many events it should report
    // (these included) and starts a new interval; otherwise returns 0.
    std::uint64_t record(std::uint64_t events = 1, Clock::time_point now = Clock::now());

private:
    std::mutex mutex_;
    const Clock::duration interval_;
    Clock::time_point nextLine_{};
    std::uint64_t pending_ = 0;
};
