// The per-client rate limit of the web surface.
#include "web/ofWebTokenBucket.h"

#include <algorithm>

// Tokens refill inside take(), from the time since the last refill, and a new bucket starts full.
ofWebTokenBucket::ofWebTokenBucket(double perSecond, double burst)
    : perSecond_(perSecond), burst_(burst), tokens_(burst), last_(Clock::now()) {}

bool ofWebTokenBucket::take(double cost, Clock::time_point now) {
    const double elapsed = std::chrono::duration<double>(now - last_).count();
    // An earlier `now` neither drains tokens nor moves last_ back.
    if (elapsed > 0) {
        tokens_ = std::min(burst_, tokens_ + elapsed * perSecond_);
        last_ = now;
    }
    if (tokens_ < cost) return false;
    tokens_ -= cost;
    return true;
}
