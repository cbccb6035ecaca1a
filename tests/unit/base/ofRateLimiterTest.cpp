/*
 * Feeds a limiter hand-made times, so nothing sleeps, and checks the counts it returns.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "base/ofRateLimiter.h"

namespace {

using namespace std::chrono_literals;

TEST(ofRateLimiter, LetsOneLineAnIntervalThroughCountingWhatItHeldBack) {
    ofRateLimiter limiter(1s);
    const auto start = ofRateLimiter::Clock::time_point() + 100s;

    EXPECT_EQ(limiter.record(1, start), 1u);
    EXPECT_EQ(limiter.record(1, start + 10ms), 0u);
    EXPECT_EQ(limiter.record(5, start + 999ms), 0u);
    // A full interval since the last release is enough: 1 + 5 held back and this 1 make 7.
    EXPECT_EQ(limiter.record(1, start + 1s), 7u);
    EXPECT_EQ(limiter.record(1, start + 1500ms), 0u);
    EXPECT_EQ(limiter.record(3, start + 10s), 4u);
}

}  // namespace
