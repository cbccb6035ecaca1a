/*
 * Feeds a SpawnGuard simulated frames and checks the ball capacity it learns, the spawns it
 * admits, its reports and its limits read from XML. GuardRun pairs a guard with a clock of its
 * own; each frameBegins() gets the new time and the number of balls on stage, from which the guard
 * works out the frame rate. admitLive() and retired() are counted between frames and reported from
 * a later one. Calls on one GuardRun build on each other, as both the clock and the learned
 * capacity carry over.
 */
#include "SpawnGuard.h"

#include "app/ofFramePacer.h"
#include "files/ofXml.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = SpawnGuard::Clock;

// A guard and its clock.
struct GuardRun {
    SpawnGuard guard;
    // Moved on by hand alone, so the results do not depend on the speed of the machine.
    Clock::time_point now = Clock::time_point() + 100s;

    // The limits are, in order, minFps, perFrame, maxBalls and linksPerBall; left out, they are
    // 30, 100, 4000 and 128.
    explicit GuardRun(double pacedFps = 60, SpawnLimits limits = {}) {
        guard.setPacing(pacedFps);
        guard.setLimits(limits);
    }

    // Runs `count` frames at `fps` with `balls` on stage; the capacity learned.
    std::uint32_t capacityAfter(double fps, std::size_t balls, int count = 40) {
        // The frame time is cut to whole clock ticks, so sixty frames at 60 fps can fall just
        // short of a second.
        const auto frame = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / fps));
        for (int i = 0; i < count; ++i) guard.frameBegins(now += frame, balls);
        return guard.capacity();
    }
};

TEST(SpawnGuard, LearnsTheBallsTheStageHoldsAtTheFloorFromTheFrameTime) {
    GuardRun run;
    EXPECT_EQ(run.capacityAfter(60, 100), 4000u) << "above the floor, nothing to learn yet: maxBalls";
    EXPECT_EQ(run.capacityAfter(20, 200), 127u) << "200 balls at 20 fps: 200 * 20 / 31.5, a twentieth over the floor";
    // 127 * 40 / 31.5 is 161.3, cut to 161.
    EXPECT_EQ(run.capacityAfter(40, 127), 161u) << "back above the floor: the capacity rises with what it shows";
    // Ten balls at 60 fps would work out at 19, but a fast frame may raise the capacity, not lower
    // it.
    EXPECT_EQ(run.capacityAfter(60, 10), 161u) << "a small stage above the floor lowers nothing";
    // 40 * 2 / 31.5 is below 3, so the fixed minimum takes over.
    EXPECT_EQ(run.capacityAfter(2, 40), SpawnGuard::leastCapacity) << "a few balls are never called too many";
}

TEST(SpawnGuard, ASingleSlowFrameTeachesNothing) {
    GuardRun run;
    run.capacityAfter(60, 300);
    // One frame of half a second, a rate of 2 fps, amid frames at 60.
    run.guard.frameBegins(run.now += 500ms, 300);
    EXPECT_EQ(run.guard.capacity(), 4000u);
    EXPECT_EQ(run.capacityAfter(20, 300), 190u) << "but slow frames do";
}

// The floor is relative to the rate the loop really runs at: a 30 Hz display under vsync is no overload.
TEST(SpawnGuard, TheFloorIsHeldBelowTheRateTheLoopIsPacedTo) {
    // The display's rate counts when vsync is on, the rate is known and it is below the target. A
    // target of 0 stays 0, meaning unpaced.
    const struct {
        double target;
        int refresh;
        bool vsync;
        double paced;
    } pacings[] = {{60, 60, true, 60}, {60, 30, true, 30}, {60, 30, false, 60}, {60, 0, true, 60},
                   {60, 144, true, 60}, {0, 60, true, 0}, {24, 0, false, 24}};
    for (const auto& p : pacings) {
        EXPECT_EQ(ofPacedFrameRate(p.target, p.refresh, p.vsync), p.paced) << p.target << " " << p.refresh;
    }
    EXPECT_EQ(effectiveFloorFps(30, 60), 30);
    // Three quarters of the paced rate, as that is less than the 30 asked for. At 60 it would be
    // 45, so 30 stands.
    EXPECT_EQ(effectiveFloorFps(30, 30), 22.5);
    EXPECT_EQ(effectiveFloorFps(30, 0), 30) << "unpaced";

    GuardRun thirtyHertz(ofPacedFrameRate(60, 30, true));
    EXPECT_EQ(thirtyHertz.capacityAfter(30, 300), 4000u);
    GuardRun off(60, {0, 100, 4000, 128});
    EXPECT_EQ(off.capacityAfter(2, 300), 4000u) << "minFps 0: no capacity but maxBalls";
}

TEST(SpawnGuard, CapsAFramesSpawnsAndGivesItsCountsOnceAMinuteWhenThereAreAny) {
    GuardRun run(60, {30, 100, 4000, 10});
    ::testing::internal::CaptureStderr();
    run.capacityAfter(60, 10, 100);
    int admitted = 0;
    // All 150 requests fall within one frame, so 100 pass and 50 are refused.
    for (int i = 0; i < 150; ++i) admitted += run.guard.admitLive() ? 1 : 0;
    EXPECT_EQ(admitted, 100);
    run.guard.retired(2);
    // This frame gives the first report, with the two balls retired so far. The one retired next
    // goes into the second report, a minute later, and the last frames have nothing to add.
    run.capacityAfter(60, 10, 1);
    run.guard.retired(1);
    run.capacityAfter(60, 10, 60 * 59);
    run.capacityAfter(60, 10, 60);
    run.capacityAfter(60, 10, 60 * 5);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[notice] spawns: since the last report: 2 oldest ball(s) retired at the stage's capacity of 4000; 50 "
              "spawn(s) refused over 100 in a frame\n"
              "[notice] spawns: since the last report: 1 oldest ball(s) retired at the stage's capacity of 4000\n");
    // The report does not reset this total.
    EXPECT_EQ(run.guard.refused(), 50u);
}

TEST(SpawnGuard, ReadsItsLimitsFromTheSpawnsSectionAndKeepsTheDefaultOfAnythingElse) {
    // Each faulty value keeps its own default and gives one warning. 7.5 is refused, not cut to 7;
    // minFps alone accepts 0, and spaces around a number do no harm.
    const struct {
        const char* section;
        SpawnLimits limits;
        const char* log;
    } cases[] = {
        {"", SpawnLimits{}, ""},
        {"<spawns><minFps>20</minFps><perFrame>8</perFrame><maxBalls>500</maxBalls><linksPerBall>6</linksPerBall>"
         "</spawns>",
         {20, 8, 500, 6}, ""},
        {"<spawns><minFps> 0 </minFps></spawns>", {0, 100, 4000, 128}, ""},
        {"<spawns><perFrame>0</perFrame><maxBalls>lots</maxBalls><linksPerBall>7.5</linksPerBall></spawns>",
         SpawnLimits{},
         "[warning] config.xml: spawns/perFrame must be a whole number from 1 to 100000; keeping 100\n"
         "[warning] config.xml: spawns/maxBalls must be a whole number from 1 to 100000; keeping 4000\n"
         "[warning] config.xml: spawns/linksPerBall must be a whole number from 1 to 100000; keeping 128\n"},
    };
    for (const auto& c : cases) {
        ofXml xml;
        std::string error;
        ASSERT_TRUE(xml.loadFromText(std::string("<config>") + c.section + "</config>", error)) << error;
        ::testing::internal::CaptureStderr();
        const SpawnLimits limits = readSpawnLimits(xml);
        // Compares the whole output, so the warnings must also keep their order.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.log) << c.section;
        EXPECT_EQ(limits.minFps, c.limits.minFps) << c.section;
        EXPECT_EQ(limits.perFrame, c.limits.perFrame) << c.section;
        EXPECT_EQ(limits.maxBalls, c.limits.maxBalls) << c.section;
        EXPECT_EQ(limits.linksPerBall, c.limits.linksPerBall) << c.section;
    }
}

}  // namespace
