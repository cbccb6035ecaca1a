#include "SpawnGuard.h"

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
    Clock::time_point now = Clock::time_point() + 100s;

    explicit GuardRun(double pacedFps = 60, SpawnLimits limits = {}) {
        guard.setPacing(pacedFps);
        guard.setLimits(limits);
        guard.frameBegins(now);
    }

    void frame(Clock::duration duration) { guard.frameBegins(now += duration); }

    // Runs frames of the given durations; how many live spawns the last one admits onto a stage of `balls`.
    int admittedAfter(const std::vector<Clock::duration>& frames, int balls = 1000) {
        for (const Clock::duration duration : frames) frame(duration);
        int admitted = 0;
        while (guard.admitLive(static_cast<std::size_t>(balls + admitted))) ++admitted;
        return admitted;
    }
};

std::vector<Clock::duration> steady(double fps, int count = 8) {
    const auto frame = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / fps));
    return std::vector<Clock::duration>(count, frame);
}

TEST(SpawnGuard, AdmitsFewerLiveSpawnsAFrameAsTheFrameRateNearsTheFloor) {
    // Paced at 60 with the floor at 30: all of perFrame down to 55 fps, none from 45 fps down.
    const struct {
        double fps;
        int admitted;
    } cases[] = {{60, 100}, {55, 100}, {50, 50}, {45.5, 5}, {45, 0}, {29, 0}, {2, 0}};
    for (const auto& c : cases) {
        GuardRun run;
        EXPECT_EQ(run.admittedAfter(steady(c.fps)), c.admitted) << c.fps << " fps";
    }
}

TEST(SpawnGuard, LetsAStageOfAFewBallsFillUpWhateverTheFrameRate) {
    GuardRun run;
    EXPECT_EQ(run.admittedAfter(steady(2), 0), 50);
    EXPECT_EQ(run.admittedAfter(steady(2), 49), 1);
    EXPECT_EQ(run.admittedAfter(steady(60), 0), 100) << "the cap a frame holds all the same";
}

TEST(SpawnGuard, ASingleSlowFrameDoesNotStopTheSpawnsButAFewDo) {
    GuardRun run;
    std::vector<Clock::duration> frames = steady(60, 7);
    frames.push_back(500ms);
    EXPECT_EQ(run.admittedAfter(frames), 100);
    frames = steady(60, 5);
    frames.insert(frames.end(), 3, 50ms);
    EXPECT_EQ(run.admittedAfter(frames), 0);
    EXPECT_EQ(run.admittedAfter(steady(60)), 100) << "the spawns did not come back with the frame rate";
}

TEST(SpawnGuard, FloorAtThePacingOrUnpacedOrOffStillLetsSpawnsThrough) {
    GuardRun pacedAtTheFloor(30);
    EXPECT_EQ(pacedAtTheFloor.admittedAfter(steady(29.5)), 100);
    EXPECT_EQ(pacedAtTheFloor.admittedAfter(steady(20)), 0);

    GuardRun unpaced(0);
    EXPECT_EQ(unpaced.admittedAfter(steady(400)), 100);
    EXPECT_EQ(unpaced.admittedAfter(steady(25)), 0);

    GuardRun noFloor(60, {0, 7, 10, 10});
    EXPECT_EQ(noFloor.admittedAfter(steady(2)), 7);
}

TEST(SpawnGuard, CapsTheBallsOnStageAndCountsAFramesRefusalsInOneLineASecondAtMost) {
    GuardRun run(60, {30, 100, 3, 10});
    EXPECT_TRUE(run.guard.admitOnStage(2));
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 500; ++i) run.guard.admitLive(0);
    EXPECT_FALSE(run.guard.admitOnStage(3));
    run.frame(16ms);
    for (int i = 0; i < 150; ++i) run.guard.admitLive(0);
    run.frame(16ms);
    run.frame(1s);
    run.frame(1s);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[warning] spawns: refused 401 spawn(s) since the last report; latest: 3 balls on stage\n"
              "[warning] spawns: refused 50 spawn(s) since the last report; latest: 100 spawns in this frame already\n");
    EXPECT_EQ(run.guard.refused(), 451u);
}

TEST(SpawnGuard, ReadsItsLimitsFromTheSpawnsSectionAndKeepsTheDefaultOfAnythingElse) {
    const struct {
        const char* section;
        SpawnLimits limits;
        const char* log;
    } cases[] = {
        {"", SpawnLimits{}, ""},
        {"<spawns><minFps>20</minFps><perFrame>8</perFrame><maxBalls>500</maxBalls><linksPerBall>6</linksPerBall>"
         "</spawns>",
         {20, 8, 500, 6}, ""},
        {"<spawns><minFps> 0 </minFps></spawns>", {0, 100, 4000, 64}, ""},
        {"<spawns><perFrame>0</perFrame><maxBalls>lots</maxBalls><linksPerBall>7.5</linksPerBall></spawns>",
         SpawnLimits{},
         "config.xml: spawns/perFrame must be a whole number from 1 to 100000; keeping 100\n"
         "config.xml: spawns/maxBalls must be a whole number from 1 to 100000; keeping 4000\n"
         "config.xml: spawns/linksPerBall must be a whole number from 1 to 100000; keeping 64\n"},
    };
    for (const auto& c : cases) {
        ofXml xml;
        std::string error;
        ASSERT_TRUE(xml.loadFromText(std::string("<config>") + c.section + "</config>", error)) << error;
        ::testing::internal::CaptureStderr();
        const SpawnLimits limits = readSpawnLimits(xml);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.log) << c.section;
        EXPECT_EQ(limits.minFps, c.limits.minFps) << c.section;
        EXPECT_EQ(limits.perFrame, c.limits.perFrame) << c.section;
        EXPECT_EQ(limits.maxBalls, c.limits.maxBalls) << c.section;
        EXPECT_EQ(limits.linksPerBall, c.limits.linksPerBall) << c.section;
    }
}

}  // namespace
