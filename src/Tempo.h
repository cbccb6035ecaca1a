#pragma once

// The instrument's tempo: the clock, its live sources, and the pads held for its beat.

#include "TempoClock.h"
#include "TempoSources.h"
#include "osc/ofxOscMessage.h"

#include <cstddef>
#include <vector>

struct TempoSettings {
    // Join the Link session on the local network: the command line's choice (--no-link: not); an instrument built
    // in a test's process joins none.
    bool link = false;
    // The frames a second the beat is counted in.
    double framesPerSecond = 60;
};

struct Tempo {
    // Pads held past this many are refused: a flood between two beats must not grow without end.
    static constexpr std::size_t mostHeldPads = 1000;

    TempoSettings settings;
    TempoClock clock;
    TempoSources sources;
    // Live spawns waiting for the next beat or half-beat, oldest first.
    std::vector<ofxOscMessage> heldPads;
    // The sources' messages of the frame (reused).
    std::vector<ofxOscMessage> sourceMessages;
};
