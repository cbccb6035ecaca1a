/*
 * Checks that a port's device is the text before the colon without a numeric suffix, so
 * "ctl-01:lights" gives "ctl" while "my-synth:in" keeps its name; for "a2j:" ports it is the text
 * up to the direction.
 */
#include "midi/ofMidiPorts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

TEST(ofMidiPortsTest, NamesTheDeviceOfAPort) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"nanoKONTROL2:nanoKONTROL2 MIDI 1 20:0", "nanoKONTROL2"},
        {"ctl:knobs", "ctl"},
        {"ctl-01:lights", "ctl"},
        {"my-synth:in", "my-synth"},
        {"a2j:nanoKONTROL2 [20] (capture): nanoKONTROL2 MIDI 1", "nanoKONTROL2 [20]"},
        {"a2j:nanoKONTROL2 [20] (playback): nanoKONTROL2 MIDI 1", "nanoKONTROL2 [20]"},
        {"lumenograph-03:in", "lumenograph"},
    };
    for (const auto& [port, device] : cases) EXPECT_EQ(ofMidiDeviceName(port), device) << port;
}
