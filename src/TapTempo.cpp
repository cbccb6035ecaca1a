// Taps into a tempo.
#include "TapTempo.h"

std::optional<double> TapTempo::tap(Clock::time_point at) {
    // A tap no later than the last one restarts the run too, so the span divided by below is
    // always above zero.
    if (!taps_.empty() && (at - taps_.back() > pause || at <= taps_.back())) taps_.clear();
    taps_.push_back(at);
    if (taps_.size() > gapsAveraged + 1) taps_.erase(taps_.begin());
    if (taps_.size() < 2) return std::nullopt;
    const std::chrono::duration<double> span = taps_.back() - taps_.front();
    return 60.0 * static_cast<double>(taps_.size() - 1) / span.count();
}
