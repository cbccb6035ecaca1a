#pragma once

// Which MIDI ports the instrument opens.

#include <string>

struct ofMidiSettings {
    bool enabled = true;
    // Only the ports whose names contain this (every port when empty). A port named "Through" echoes what it is
    // sent, and is opened only when this names it too.
    std::string nameFilter;
};
