/*
 * Feeds the follower clock messages with made-up times and checks the tempo and beat it works out.
 * No real time passes: hear takes the moment of each message and timingAt the moment asked about.
 * The tick helper returns the time the next tick is due, so successive runs join without a gap.
 */
#include "MidiClockFollower.h"

#include <gtest/gtest.h>

#include <random>

using namespace std::chrono_literals;
using Clock = MidiClockFollower::Clock;

namespace {

// Ticks at `bpm` from `start`, each late by up to `jitter` (a JACK period delivers them in bursts).
Clock::time_point tick(MidiClockFollower& follower, Clock::time_point start, double bpm, int count,
                       Clock::duration jitter, std::mt19937& random) {
    // At 120 beats a minute a beat lasts 500 ms, so its 24 ticks are about 20.8 ms apart.
    const std::chrono::duration<double> gap(60.0 / bpm / MidiClockFollower::ticksPerBeat);
    std::uniform_real_distribution<double> late(0, std::chrono::duration<double>(jitter).count());
    Clock::time_point last{};
    for (int i = 0; i < count; ++i) {
        // Lateness is added to each tick's ideal time, not to the previous tick, so it never
        // builds up over a run.
        last = start + std::chrono::duration_cast<Clock::duration>(gap * i + std::chrono::duration<double>(late(random)));
        follower.hear(ofMidiClock::Tick, last);
    }
    return start + std::chrono::duration_cast<Clock::duration>(gap * count);
}

}  // namespace

TEST(MidiClockFollowerTest, MeasuresTheTempoAndBeatThroughJitter) {
    MidiClockFollower follower;
    std::mt19937 random(7);
    const auto start = Clock::time_point{} + 100s;
    follower.hear(ofMidiClock::Start, start);
    // A start alone gives no tempo; ticks have to follow before there is a timing.
    EXPECT_FALSE(follower.timingAt(start));
    const auto next = tick(follower, start, 120, 24 * 8, 21ms, random);
    const auto timing = follower.timingAt(next);
    ASSERT_TRUE(timing);
    // Lateness averages about 10.5 ms, or 0.021 of a beat at this tempo, which the beat's
    // tolerance of 0.05 leaves room for.
    EXPECT_NEAR(timing->bpm, 120, 0.5);
    // 8 beats after the start, less the mean lateness the fit cannot tell from the beat.
    EXPECT_NEAR(timing->beat, 8, 0.05);
    // Taking the transport messages also empties the list, and ticks are not among them.
    EXPECT_EQ(follower.takeTransport(), std::vector<ofMidiClock>{ofMidiClock::Start});
    EXPECT_TRUE(follower.takeTransport().empty());
}

TEST(MidiClockFollowerTest, FollowsAChangeAndGoesQuietWhenTheTicksStop) {
    MidiClockFollower follower;
    std::mt19937 random(3);
    const auto start = Clock::time_point{} + 100s;
    auto next = tick(follower, start, 100, 24 * 4, 0ms, random);
    // Five beats at the new tempo must be enough for the ticks at 100 to stop counting, or the
    // result would fall between the two tempos.
    next = tick(follower, next, 140, 24 * 5, 0ms, random);
    ASSERT_TRUE(follower.timingAt(next));
    EXPECT_NEAR(follower.timingAt(next)->bpm, 140, 0.01);
    EXPECT_FALSE(follower.timingAt(next + MidiClockFollower::silence + 10ms));
}

// After a stop, a continue counts on from where the clock stopped.
TEST(MidiClockFollowerTest, AContinueCountsOnFromTheStop) {
    MidiClockFollower follower;
    std::mt19937 random(5);
    const auto start = Clock::time_point{} + 100s;
    follower.hear(ofMidiClock::Start, start);
    auto next = tick(follower, start, 120, 24 * 2, 0ms, random);
    follower.hear(ofMidiClock::Stop, next);
    // The five seconds of pause add no beats: two before the stop and two after the continue make
    // 4.
    follower.hear(ofMidiClock::Continue, next + 5s);
    next = tick(follower, next + 5s, 120, 24 * 2, 0ms, random);
    ASSERT_TRUE(follower.timingAt(next));
    EXPECT_NEAR(follower.timingAt(next)->beat, 4, 1e-6);
}
