/*
 * Steps a SceneMorph through chosen points in time and checks which controls it moves and to what
 * values. start() takes the settings to leave, the settings to reach, a length in seconds and a
 * start time; each step() then returns the moves due at the time it is given. The time is an
 * argument, so nothing here waits on a real clock. Moves are gathered by control address, which
 * frees the checks from their order.
 */
#include "SceneMorph.h"
#include "controlTable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Clock = SceneMorph::Clock;
using std::chrono::milliseconds;

// Both ends of a morph begin from these same values, so just the controls a test changes can move.
PerformerSettings stage() {
    PerformerSettings settings;
    settings.restoreStartValues();
    return settings;
}

// The moves of one step, by address.
std::map<std::string, float> movesAt(SceneMorph& morph, Clock::time_point when) {
    std::map<std::string, float> moves;
    // Two moves to one address would leave the later value, so the map's size counts the controls
    // moved.
    for (const SceneMove& move : morph.step(when)) moves[move.row->address] = move.value;
    return moves;
}

}  // namespace

// Each value is the start plus the elapsed share of the difference. At 500 of 2000 ms the
// brightness is 255 - 237.7 / 4 = 195.575, and the noise is 25.25, rounded to 25.
TEST(SceneMorph, FadersGlideLinearlyAndArriveExactly) {
    PerformerSettings from = stage(), to = stage();
    to.lifeSpeed = 0.92f;           // 1 -> 0.92
    to.noiseFactor = 101;           // 0 -> 101, by whole steps
    to.linkBrightness = 17.3f;      // 255 -> 17.3
    const Clock::time_point start{};
    struct Case {
        int ms;
        float lifeSpeed;
        int noise;
        float brightness;
    };
    const Case cases[] = {
        {0, 1.0f, 0, 255.0f},  // the first step at the start moves nothing
        {500, 0.98f, 25, 195.575f},
        {1000, 0.96f, 51, 136.15f},  // 50.5 rounds away from zero
        {1500, 0.94f, 76, 76.725f},
        {2000, 0.92f, 101, 17.3f},
    };
    SceneMorph morph;
    morph.start(from, to, 2.0, start);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        const auto moves = movesAt(morph, start + milliseconds(c.ms));
        // The map is empty here, and at() would throw on a missing address.
        if (c.ms == 0) {
            EXPECT_TRUE(moves.empty());
            continue;
        }
        EXPECT_FLOAT_EQ(moves.at("/1/multifader1/1"), c.lifeSpeed);
        EXPECT_EQ(moves.at("/1/multifader1/2"), static_cast<float>(c.noise));
        EXPECT_NEAR(moves.at("/brightness/2"), c.brightness, 1e-3);
        EXPECT_EQ(moves.size(), 3u) << "faders that do not change are not moved";
        // On the way a small rounding error is allowed; on arrival the value must equal the target
        // exactly.
        if (c.ms == 2000) {
            EXPECT_EQ(moves.at("/brightness/2"), to.linkBrightness) << "the scene's value, bit for bit";
        }
    }
    // The last step gives the scene's own values, bit for bit, and ends the morph.
    EXPECT_FALSE(morph.running());
    EXPECT_TRUE(movesAt(morph, start + milliseconds(2500)).empty());
}

// The morph lasts one second and is stepped at 0, 500 and 1000 ms. A switch going on flips in the
// first step, one going off in the last.
TEST(SceneMorph, SwitchesTurningOnFlipFirstAndTurningOffFlipLast) {
    struct Case {
        const char* name;
        bool showFrom, showTo, curvedFrom, curvedTo;
        // The step (0: start, 1: middle, 2: end) at which each switch flips; -1 never.
        int showAt, curvedAt;
    };
    const Case cases[] = {
        {"links shown at the start", false, true, true, true, 0, -1},
        {"links hidden at the end", true, false, true, true, 2, -1},
        {"curves at the start", true, true, false, true, -1, 0},
        {"straight at the end", true, true, true, false, -1, 2},
        {"both ways at once", false, true, true, false, 0, 2},
        {"nothing to flip", true, true, false, false, -1, -1},
    };
    const Clock::time_point start{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PerformerSettings from = stage(), to = stage();
        from.showLinks = c.showFrom;
        to.showLinks = c.showTo;
        from.curvedLinks = c.curvedFrom;
        to.curvedLinks = c.curvedTo;
        SceneMorph morph;
        morph.start(from, to, 1.0, start);
        for (int step = 0; step <= 2; ++step) {
            const auto moves = movesAt(morph, start + milliseconds(500 * step));
            // Checked on all three steps, so a switch that flips twice fails as well. An index of
            // -1 matches no step.
            EXPECT_EQ(moves.count("/toggleLink"), step == c.showAt ? 1u : 0u) << "step " << step;
            EXPECT_EQ(moves.count("/curvedLinks"), step == c.curvedAt ? 1u : 0u) << "step " << step;
            if (moves.count("/toggleLink")) {
                EXPECT_EQ(moves.at("/toggleLink"), c.showTo ? 1.0f : 0.0f);
            }
        }
    }
}

// A released control gets no further moves, not even its final value, while the rest of the morph
// carries on to its end.
TEST(SceneMorph, AControlThePerformerTakesLeavesTheMorph) {
    PerformerSettings from = stage(), to = stage();
    to.lifeSpeed = 0.9f;
    to.ballBrightness = 0;
    to.showLinks = false;
    const Clock::time_point start{};
    SceneMorph morph;
    morph.start(from, to, 1.0, start);
    // Just the two faders move here; the links switch is turning off and waits for the end.
    EXPECT_EQ(movesAt(morph, start + milliseconds(250)).size(), 2u);
    morph.release("/1/multifader1/1");
    morph.release("/toggleLink");
    morph.release("/pad/1");  // not in the morph: nothing changes
    const auto end = movesAt(morph, start + milliseconds(1000));
    EXPECT_EQ(end, (std::map<std::string, float>{{"/brightness/1", 0.0f}}));
    EXPECT_FALSE(morph.running());
}

// With no length to divide by, the first step must already count as the end: the fader arrives and
// the switch turning off flips together.
TEST(SceneMorph, ZeroSecondsArrivesOnTheFirstStepAndCancelStops) {
    PerformerSettings from = stage(), to = stage();
    to.linkAmpl = 0.125f;
    to.showLinks = false;
    const Clock::time_point start{};
    SceneMorph morph;
    morph.start(from, to, 0.0, start);
    EXPECT_EQ(movesAt(morph, start), (std::map<std::string, float>{{"/link/2", 0.125f}, {"/toggleLink", 0.0f}}));
    EXPECT_FALSE(morph.running());

    // The same object can start again once a morph has ended. After cancel() a later step moves
    // nothing, and the controls do not jump to the target.
    morph.start(from, to, 10.0, start);
    morph.cancel();
    EXPECT_TRUE(movesAt(morph, start + milliseconds(5000)).empty());
}
