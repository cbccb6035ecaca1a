#pragma once

// The command line: its options, their usage text, and their parsing.

#include "MidiControl.h"
#include "Modulation.h"
#include "app/ofAppRunner.h"
#include "record/ofPerformance.h"
#include "share/ofFrameShareSettings.h"
#include "web/ofWebSurfaceSettings.h"

#include <string>
#include <vector>

struct CommandLine {
    std::string dataPath;
    ofRunOptions run;
    ofFrameShareSettings share;
    // Announce the control port on the local network (zeroconf).
    bool announce = true;
    ofWebSurfaceSettings web;
    ofPerformanceSettings performance;
    MidiSettings midi;
    ModulationSettings modulation;
    // What the autopilot plays when nobody does: recordings and "generative", taking turns; none without it.
    std::vector<std::string> autopilotSources;
    // Print the MIDI ports and exit.
    bool listMidi = false;
    // Start full screen with the pointer hidden.
    bool fullscreen = false;
    // Join the Ableton Link session on the local network.
    bool link = true;
    bool showHelp = false;
};

std::string usageText();
// The usage line, then one line for each option.
std::string helpText();
// Fills `commandLine` from the arguments; on an unknown option or a bad value returns false with the reason.
// The web surface is on unless --no-web. Without --data, the data folder is "data" beside the executable when it
// exists, else "./data", else the installed share/lumenograph beside the executable's folder.
bool parseCommandLine(int argc, const char* const* argv, CommandLine& commandLine, std::string& error);
