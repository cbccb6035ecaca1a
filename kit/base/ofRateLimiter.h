#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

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

// What a let-through line adds for the `count` events it reports (ofRateLimiter::record's answer): the number held
// back since the last line, or nothing when it reports its own event alone.
std::string ofHeldBack(std::uint64_t count);
