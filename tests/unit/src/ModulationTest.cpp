/*
 * Runs modulation frame by frame against a table written to a temporary file, and checks which
 * control messages it queues. Each frame sets the tempo signals, calls step with a chosen time,
 * then drains the receiver and applies fader messages to the performer's settings. That feedback
 * matters, because step compares those settings with its own output to notice the performer's
 * hand.
 */
#include "Modulation.h"

#include "controlTable.h"
#include "math/ofMath.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = Modulation::Clock;

std::string tableFile(const std::string& json) {
    // The running test's name is part of the path, so tests with different names do not overwrite
    // each other's table.
    const std::string path = ::testing::TempDir() + "modulation-" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json";
    std::ofstream(path) << json;
    return path;
}

// A modulation on the table `json`, with no audio in, whose messages act on `performer` as the drain would.
struct Rig {
    explicit Rig(const std::string& json) {
        // The path has to be set before start, which loads the table from it.
        modulation.settings.tablePath = tableFile(json);
        modulation.start(receiver);
    }
    ~Rig() { std::remove(modulation.settings.tablePath.c_str()); }

    // One frame: the step's messages, written "address value..." and applied to the faders.
    std::vector<std::string> frame(Clock::time_point now) {
        modulation.step(performer, config, now);
        std::vector<std::string> sent;
        ofxOscMessage message;
        while (receiver.getNextMessage(message)) {
            std::string text = message.getAddress();
            for (int i = 0; i < message.getNumArgs(); ++i) text += " " + std::to_string(message.getArgAsFloat(i));
            sent.push_back(text);
            const ControlRow* row = findControl(message.getAddress());
            // Only faders are written back; button and pad messages are just recorded. The
            // position from 0 to 1 is spread over the setting's own range, so the next step finds
            // the fader where its message put it.
            if (row->kind == ControlKind::Fader) {
                performer.*row->realSetting = ofMap(message.getArgAsFloat(0), 0, 1, row->low, row->high);
            }
        }
        return sent;
    }
    float position(const char* address) const { return faderPosition(*findControl(address), performer, config); }

    // Declared before the modulation that is started with it, so it is destroyed after it.
    ofxOscReceiver receiver;
    Modulation modulation;
    PerformerSettings performer;
    SetupSettings config;
};

const std::string beatTable = R"({"modulations": [
    {"signal": "beat", "control": "/pad/2", "position": [0.25, 0.75]},
    {"signal": "bar", "control": "/toggleLink"},
    {"signal": "phase", "control": "/brightness/1", "amount": 0.5}
]})";

}  // namespace

TEST(ModulationTest, TheBeatSpawnsTheBarPressesAndThePhaseMovesAFaderFromThePerformersPosition) {
    Rig rig(beatTable);
    rig.performer.ballBrightness = 0.2f * 255;
    const Clock::time_point start = Clock::now();
    rig.modulation.setTempoSignals(true, false, 0.5f);
    // The fader goes to 0.2 + 0.5 * 0.5 = 0.45, its resting position plus amount times phase. It
    // is sent ahead of the pad although its row comes last, and the pad's position goes out with
    // the vertical value first.
    EXPECT_EQ(rig.frame(start), (std::vector<std::string>{"/brightness/1 0.450000", "/pad/2 0.750000 0.250000"}));
    rig.modulation.setTempoSignals(false, true, 0.0f);
    EXPECT_EQ(rig.frame(start + 1s), (std::vector<std::string>{"/brightness/1 0.200000", "/toggleLink 1.000000"}));
    rig.modulation.setTempoSignals(false, false, 0.0f);
    // Phase is still 0 and the fader already rests at 0.2, so nothing needs sending.
    EXPECT_EQ(rig.frame(start + 2s), std::vector<std::string>{});
}

TEST(ModulationTest, AFaderThePerformerMovesBecomesTheirsUntilTheyLetGo) {
    Rig rig(beatTable);
    rig.performer.ballBrightness = 0;
    const Clock::time_point start = Clock::now();
    rig.modulation.setTempoSignals(false, false, 0.4f);
    EXPECT_EQ(rig.frame(start), std::vector<std::string>{"/brightness/1 0.200000"});
    // A setting that differs from what was last sent counts as the performer's move, which
    // silences the modulation of that fader for the hands-on time.
    rig.performer.ballBrightness = 0.1f * 255;  // the performer's hand
    EXPECT_EQ(rig.frame(start + 100ms), std::vector<std::string>{});
    EXPECT_EQ(rig.frame(start + 100ms + Modulation::handsOnTime / 2), std::vector<std::string>{});
    // The wait runs from the frame that noticed the move. The new position is then the base: 0.1 +
    // 0.5 * 0.4 = 0.3.
    EXPECT_EQ(rig.frame(start + 200ms + Modulation::handsOnTime), std::vector<std::string>{"/brightness/1 0.300000"});
}

TEST(ModulationTest, AFaderIsSentOnlyWhenItMovesByAVisibleStepAndComesBackToRestExactly) {
    Rig rig(R"({"step": 0.1, "interval": 0, "modulations": [{"signal": "phase", "control": "/link/2"}]})");
    rig.performer.linkAmpl = 0;
    const Clock::time_point start = Clock::now();
    std::vector<std::string> sent;
    for (int i = 0; i <= 20; ++i) {
        // The phase climbs by 0.03 a frame, so 0.12 is the first value at least 0.1 from rest and
        // 0.24 the next that far from 0.12; the peak of 0.30 is too close to send. The drop to
        // 0.02 lies within a step of rest, so the fader is sent to 0 itself.
        rig.modulation.setTempoSignals(false, false, i <= 10 ? i * 0.03f : 0.02f);
        for (const std::string& line : rig.frame(start + i * 20ms)) sent.push_back(line);
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"/link/2 0.120000", "/link/2 0.240000", "/link/2 0.000000"}));
}

TEST(ModulationTest, RowsThatCannotActAreLeftOutWithTheirReason) {
    ModulationTable table;
    std::vector<std::string> faults;
    // Faulty rows do not fail the read: the first and last are kept, and faults name the others by
    // position, counting from 1. Only text that is not valid JSON makes it return false, as
    // checked at the end.
    ASSERT_TRUE(table.readJson(R"({"modulations": [
        {"signal": "low", "control": "/brightness/3"},
        {"signal": "snare", "control": "/brightness/3"},
        {"signal": "low", "control": "/nowhere"},
        {"signal": "level", "control": "/pad/1"},
        {"signal": "onset", "control": "/scene/save"},
        {"signal": "onset", "control": "/reset"}
    ]})", faults));
    EXPECT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(faults, (std::vector<std::string>{"row 2: unknown signal snare", "row 3: no control answers /nowhere",
                                                "row 4: /pad/1 takes only onset, beat or bar",
                                                "row 5: /scene/save is no fader, button or pad"}));
    EXPECT_FALSE(table.readJson("{\"modulations\": 3", faults));
}

TEST(ModulationTest, WithoutAudioInOrATableNothingIsModulated) {
    ofxOscReceiver receiver;
    Modulation modulation;
    modulation.settings.tablePath = ::testing::TempDir() + "no-such-table.json";
    modulation.start(receiver);
    EXPECT_FALSE(modulation.isOn());
    // All the signals are active here, so the empty queue shows that modulation is off and not
    // merely at rest.
    modulation.setTempoSignals(true, true, 1);
    modulation.step(PerformerSettings(), SetupSettings(), Clock::now());
    EXPECT_EQ(receiver.queuedCount(), 0u);
}
