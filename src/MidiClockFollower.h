#pragma once

// A MIDI clock as heard: its tempo measured from its ticks, its beat, and its transport, taken on the inputs'
// threads and read once a frame.

#include "midi/ofMidiParser.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

class MidiClockFollower {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int ticksPerBeat = 24;
    // The tempo is fitted to this many of the last ticks (four beats): an input's jitter (a JACK period or so)
    // spreads over the whole span instead of landing on one gap.
    static constexpr std::size_t ticksFitted = 4 * ticksPerBeat + 1;
    // Fewer ticks than this give no tempo yet; a clock silent this long is taken as gone.
    static constexpr std::size_t fewestTicks = ticksPerBeat + 1;
    static constexpr std::chrono::milliseconds silence{500};

    struct Timing {
        double bpm = 0;
        // Beats since the last start, now.
        double beat = 0;
    };

    // A clock message arrived at `at`. Any thread.
    void hear(ofMidiClock message, Clock::time_point at);
    // The transport heard since the last call, in order.
    std::vector<ofMidiClock> takeTransport();
    // The clock's tempo and beat at `now`, while it ticks.
    std::optional<Timing> timingAt(Clock::time_point now) const;

private:
    mutable std::mutex mutex_;
    // The last ticks' arrival, and the count of the first of them since the last start.
    std::deque<Clock::time_point> ticks_;
    std::int64_t firstTick_ = 0;
    std::vector<ofMidiClock> transport_;
};
