#pragma once

// What the analysis says of the sound at one moment: each signal on 0..1, and the onsets heard.

#include <chrono>
#include <cstdint>
#include <vector>

struct ofAudioOnset {
    // Where the onset lies in the stream, in seconds, and when the analysis found it.
    double streamTime = 0;
    std::chrono::steady_clock::time_point found{};
    // How long after the onset's sound was due to be heard the analysis found it, in seconds.
    double foundLate = 0;
};

struct ofAudioSignals {
    float level = 0, low = 0, mid = 0, high = 0;
    // A pulse: 1 at an onset, fading with its release.
    float onset = 0;
    // Onsets found since the previous reading, oldest first.
    std::vector<ofAudioOnset> onsets;
};
