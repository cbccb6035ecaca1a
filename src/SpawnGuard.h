#pragma once

// The limits on new balls, and the guard that holds live spawns to them.

#include "base/ofDefaults.h"

#include "base/ofRateLimiter.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

class ofXml;

// What new balls are held to. Each has a default, and config.xml's `spawns` section may set any of them.
struct SpawnLimits {
    // The frame rate that live spawns must not take the show under; 0 lets them through whatever the rate.
    float minFps = 30;
    // Live spawns handled in one frame at most: a bundle of thousands must not land in one frame.
    int perFrame = 100;
    // Balls on stage at most, and links of one ball at most. These depend on the scene alone, so they hold the
    // same in a live run and in its replay, and they bound the memory whatever the frame rate.
    int maxBalls = 4000;
    int linksPerBall = 64;
};

// The limits config.xml's `spawns` section sets, below the document's root element; an element that is absent
// keeps its default, one that is not a whole number in range keeps it too and is named on standard error.
SpawnLimits readSpawnLimits(const ofXml& root);

// Decides which spawns are handled. A live spawn is refused before it is handled, so that a recording holds only
// the spawns that made it onto the stage and its replay needs no guard: whether it passes depends on the frame
// rate, which a replay does not share. Each frame lets through fewer live spawns the nearer the measured frame
// rate comes to the floor, and none from halfway between the pacing and the floor: the balls already admitted
// cost their frame time before the measure shows it, and a scene that spawns took under the floor would stay
// there as long as its balls live. A stage of a few balls is let be whatever the frame rate. Refusals are counted
// on standard error, one line a second at most.
class SpawnGuard {
public:
    using Clock = std::chrono::steady_clock;

    void setLimits(const SpawnLimits& limits) { limits_ = limits; }
    const SpawnLimits& limits() const { return limits_; }
    // The frame pacing in frames per second; 0 when unpaced.
    void setPacing(double fps) { pacedFps_ = fps; }

    // A frame's live messages begin at `now`: reports the refusals of the frames before, measures the frame rate
    // and sets how many live spawns this frame may handle.
    void frameBegins(Clock::time_point now);
    // Whether one more live spawn may be handled in this frame, with `ballsOnStage` balls on stage.
    bool admitLive(std::size_t ballsOnStage);
    // Whether a ball may join `ballsOnStage` others.
    bool admitOnStage(std::size_t ballsOnStage);
    // Spawns refused since the start.
    std::uint64_t refused() const { return refused_; }

private:
    // Frames per second over the last frames; infinite before two frames.
    double measuredFps() const;
    enum class Refusal { NearFloor, FrameFull, StageFull };
    void refuse(Refusal why);
    void reportRefusals(Clock::time_point now);
    // The share of perFrame that a frame at `fps` may spawn: 1 well above the floor, 0 close to it.
    double spawnShare(double fps) const;

    SpawnLimits limits_;
    double pacedFps_ = ofDefaultFrameRate;
    // The last frames' durations in seconds, oldest overwritten first. The measure is the mean of all but the
    // longest: a single slow frame does not stop the spawns, but a machine that other programs hold up every few
    // frames counts as slow as it is.
    std::array<double, 8> frameSeconds_{};
    std::size_t nextFrame_ = 0, measured_ = 0;
    std::optional<Clock::time_point> lastFrame_;
    // Live spawns handled in this frame, and how many the frame rate allows.
    int spawnsThisFrame_ = 0, nearFloorAllowance_ = 0;
    std::uint64_t refused_ = 0;
    // Refusals not yet handed to the rate limit, and those it holds back; the latest one's reason.
    std::uint64_t unrecorded_ = 0, held_ = 0;
    Refusal latest_ = Refusal::FrameFull;
    double latestFps_ = 0;
    ofRateLimiter refusalLog_;
};
