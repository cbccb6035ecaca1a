#pragma once

// Which MIDI ports the instrument opens.

#include <string>

struct ofMidiSettings {
    bool enabled = true;
    // Only the ports whose names contain this (every port when empty).
    std::string nameFilter;
};
