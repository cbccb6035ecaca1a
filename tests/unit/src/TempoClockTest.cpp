#include "TempoClock.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// The frames (counted from 1) on which `crossed(subdivisions)` held, over `frames` steps.
std::vector<int> crossingFrames(TempoClock& clock, int frames, int subdivisions) {
    std::vector<int> found;
    for (int frame = 1; frame <= frames; ++frame) {
        clock.advanceFrame();
        if (clock.crossed(subdivisions)) found.push_back(frame);
    }
    return found;
}

}  // namespace

// At 120 beats a minute and 60 frames a second a beat is 30 frames: the beats and half-beats fall on exact frames,
// however long the sum of frames' shares runs.
TEST(TempoClockTest, CountsBeatsBarsAndHalfBeatsOnTheirFrames) {
    TempoClock clock;
    clock.setFrameRate(60);
    std::vector<int> beats, bars;
    for (int frame = 1; frame <= 3600; ++frame) {
        clock.advanceFrame();
        if (clock.frameSignals().beatPulse) beats.push_back(frame);
        if (clock.frameSignals().barPulse) bars.push_back(frame);
    }
    ASSERT_EQ(beats.size(), 121u);
    for (std::size_t i = 1; i < beats.size(); ++i) EXPECT_EQ(beats[i], static_cast<int>(30 * i)) << i;
    ASSERT_EQ(bars.size(), 31u);
    for (std::size_t i = 1; i < bars.size(); ++i) EXPECT_EQ(bars[i], static_cast<int>(120 * i)) << i;
    TempoClock halves;
    const std::vector<int> half = crossingFrames(halves, 61, 2);
    EXPECT_EQ(half, (std::vector<int>{1, 15, 30, 45, 60}));
}

TEST(TempoClockTest, PhaseRunsAcrossTheBeat) {
    TempoClock clock;
    clock.setFrameRate(60);
    for (int frame = 0; frame < 15; ++frame) clock.advanceFrame();
    EXPECT_NEAR(clock.frameSignals().phase, 0.5f, 1e-6);
    for (int frame = 0; frame < 15; ++frame) clock.advanceFrame();
    EXPECT_NEAR(clock.frameSignals().phase, 0.0f, 1e-6);
    EXPECT_TRUE(clock.frameSignals().beatPulse);
    clock.advanceFrame();
    EXPECT_FALSE(clock.frameSignals().beatPulse);
}

TEST(TempoClockTest, RefusesTempiOutOfRange) {
    TempoClock clock;
    for (const double bad : {0.0, -120.0, 19.9, 300.1, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(clock.setBpm(bad)) << bad;
    }
    EXPECT_EQ(clock.bpm(), TempoClock::defaultBpm);
    EXPECT_TRUE(clock.setBpm(90));
    EXPECT_EQ(clock.bpm(), 90);
}

// A source's correction moves the beat the short way round the bar; a move back over a beat does not pulse it
// twice, a move on past one pulses it at the next step.
TEST(TempoClockTest, MovesTheBeatTheShortWayAndPulsesEachBeatOnce) {
    TempoClock clock;
    clock.setFrameRate(60);
    for (int frame = 0; frame < 31; ++frame) clock.advanceFrame();  // just past beat 1
    ASSERT_NEAR(clock.barBeat(), 1 + 1.0 / 30, 1e-9);
    ASSERT_TRUE(clock.setBarBeat(0.98));
    clock.advanceFrame();
    clock.advanceFrame();
    EXPECT_FALSE(clock.frameSignals().beatPulse) << "beat 1 pulsed again";
    ASSERT_TRUE(clock.setBarBeat(3.99));  // from about 1.05: the short way is back by 1.06, not on by 2.94
    EXPECT_NEAR(clock.barBeat(), 3.99, 1e-9);
    TempoClock ahead;
    ahead.setFrameRate(60);
    for (int frame = 0; frame < 25; ++frame) ahead.advanceFrame();
    ASSERT_TRUE(ahead.setBarBeat(1.2));
    ahead.advanceFrame();
    EXPECT_TRUE(ahead.frameSignals().beatPulse) << "the beat skipped over was lost";
    EXPECT_FALSE(clock.setBarBeat(4.5));
    EXPECT_FALSE(clock.setBarBeat(-0.1));
}

TEST(TempoClockTest, TransportStopsHoldsAndRestartsTheBar) {
    TempoClock clock;
    clock.setFrameRate(60);
    for (int frame = 0; frame < 50; ++frame) clock.advanceFrame();
    clock.stop();
    const double held = clock.beat();
    for (int frame = 0; frame < 100; ++frame) {
        clock.advanceFrame();
        EXPECT_FALSE(clock.frameSignals().beatPulse || clock.crossed(2));
    }
    EXPECT_EQ(clock.beat(), held);
    clock.resume();
    clock.advanceFrame();
    EXPECT_GT(clock.beat(), held);
    clock.start();
    clock.advanceFrame();
    EXPECT_TRUE(clock.frameSignals().beatPulse);
    EXPECT_TRUE(clock.frameSignals().barPulse);
    EXPECT_NEAR(clock.beat(), 1.0 / 30, 1e-9);
}
