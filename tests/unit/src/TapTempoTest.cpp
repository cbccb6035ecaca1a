#include "TapTempo.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(TapTempoTest, TheMeanOfTheLastGapsAfterTwoTaps) {
    TapTempo taps;
    const auto start = TapTempo::Clock::time_point{} + 100s;
    EXPECT_FALSE(taps.tap(start));
    EXPECT_NEAR(*taps.tap(start + 500ms), 120, 1e-9);
    EXPECT_NEAR(*taps.tap(start + 1000ms + 100ms), 60.0 * 2 / 1.1, 1e-9);
    // Only the last four gaps count: after a long run at 100 beats a minute, the early 120 is forgotten.
    auto at = start + 1100ms;
    std::optional<double> bpm;
    for (int i = 0; i < 6; ++i) bpm = taps.tap(at += 600ms);
    EXPECT_NEAR(*bpm, 100, 1e-9);
}

TEST(TapTempoTest, APauseStartsAFreshRun) {
    TapTempo taps;
    const auto start = TapTempo::Clock::time_point{} + 100s;
    taps.tap(start);
    taps.tap(start + 400ms);
    EXPECT_FALSE(taps.tap(start + 400ms + TapTempo::pause + 1ms));
    EXPECT_NEAR(*taps.tap(start + 400ms + TapTempo::pause + 1ms + 1s), 60, 1e-9);
}
