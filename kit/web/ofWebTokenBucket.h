#pragma once

#include <chrono>

// A token bucket: up to `burst` at once, refilled at `perSecond`. One per client and per resource, used by the
// server's thread alone.
class ofWebTokenBucket {
public:
    using Clock = std::chrono::steady_clock;

    ofWebTokenBucket(double perSecond, double burst);
    // Takes `cost` tokens when there are that many; false (and nothing taken) otherwise.
    bool take(double cost, Clock::time_point now = Clock::now());

private:
    double perSecond_;
    double burst_;
    double tokens_;
    Clock::time_point last_;
};
