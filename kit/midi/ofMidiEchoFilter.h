#pragma once

// Tells a control change that came back from a port the instrument sent it to (a port that echoes its input, a
// controller that returns the values it is sent) from one a performer played.

#include "midi/ofMidiParser.h"

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

class ofMidiEchoFilter {
public:
    using Clock = std::chrono::steady_clock;
    // How long after it is sent a control change can come back as an echo.
    static constexpr std::chrono::seconds echoTime{1};

    // `device` was sent control change `number` on `channel` (1..16) with `value` at `when`. Any thread.
    void sent(const std::string& device, int channel, int number, int value, Clock::time_point when);
    // Whether `event`, arriving at `when` on an input of `device`, is the echo of what that device was last sent
    // on its channel and number, within echoTime of its last sending. Each sending has one echo: the same value
    // played once more is the performer's, and so is whatever follows another value. Any thread.
    bool isEcho(const std::string& device, const ofMidiEvent& event, Clock::time_point when);

private:
    struct Sent {
        int value = -1;
        Clock::time_point when{};
        // The echoes still to come: the sendings of this value in a row.
        int echoes = 0;
    };
    using Key = std::tuple<std::string, int, int>;

    std::mutex mutex_;
    std::map<Key, Sent> sent_;
};
