#pragma once

// Tap tempo: the tempo of a performer's taps, from the time between them.

#include <chrono>
#include <optional>
#include <vector>

class TapTempo {
public:
    using Clock = std::chrono::steady_clock;
    // A pause this long starts a new run of taps; the tempo is the mean of the last few gaps.
    static constexpr std::chrono::seconds pause{2};
    static constexpr std::size_t gapsAveraged = 4;

    // One tap at `at`: the tempo in beats a minute once the run has two taps, else nothing.
    std::optional<double> tap(Clock::time_point at);

private:
    std::vector<Clock::time_point> taps_;
};
