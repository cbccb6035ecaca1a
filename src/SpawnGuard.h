#pragma once

// The limits on new balls, and the guard that learns how many balls the stage can hold.

#include "base/ofDefaults.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

class ofXml;

// What new balls are held to. Each has a default, and config.xml's `spawns` section may set any of them.
struct SpawnLimits {
    // The frame rate the stage is kept at or above: past the balls it holds at this rate, a spawn retires the
    // oldest ball. 0: no such capacity, only maxBalls.
    float minFps = 30;
    // Live spawns handled in one frame at most: a bundle of thousands must not land in one frame.
    int perFrame = 100;
    // Balls on stage at most, and links of one ball at most (the nearest are kept). These depend on the scene
    // alone, so they hold the same in a live run and in its replay, and they bound the memory whatever the frame
    // rate. A crowd of a hundred balls links whole.
    int maxBalls = 4000;
    int linksPerBall = 128;
};

// The limits config.xml's `spawns` section sets, below the document's root element; an element that is absent
// keeps its default, one that is not a whole number in range keeps it too and is named on standard error.
SpawnLimits readSpawnLimits(const ofXml& root);

// The frame-rate floor a stage is held to: minFps, but never above three quarters of the rate the loop is paced
// to, so that a display slower than the pacing (a 30 Hz monitor under vsync) is no overload. `pacedFps` 0 (unpaced)
// leaves minFps as it is.
double effectiveFloorFps(double minFps, double pacedFps);

// Learns the stage's capacity, the balls this machine draws at the floor, from the measured frame time, and holds
// live spawns to the frame's cap. The capacity is only ever acted on by a spawn, which retires the oldest ball when
// the stage is full (Population), like a synthesizer stealing its oldest voice: every touch gets its ball.
//
// The frame time of n balls is taken to grow with n. Above the floor, n balls at frame time t say the stage can hold
// at least n * floor period / t, so the capacity rises to that; below it, the same figure is above what the stage
// holds but nearer than n, so the capacity falls to it, and a few spawns bring the stage down to its floor.
class SpawnGuard {
public:
    using Clock = std::chrono::steady_clock;

    void setLimits(const SpawnLimits& limits) { limits_ = limits; }
    const SpawnLimits& limits() const { return limits_; }
    // The rate the frame loop is paced to, in frames per second; 0 when unpaced.
    void setPacing(double fps) { pacedFps_ = fps; }

    // A frame with `ballsOnStage` balls begins at `now`: measures the frame time, learns the capacity, sets the
    // frame's spawns to none and reports the last minute's retired and refused balls, if any.
    void frameBegins(Clock::time_point now, std::size_t ballsOnStage);
    // Whether one more live spawn may be handled in this frame.
    bool admitLive();
    // The balls the stage may hold: the learned capacity, within maxBalls.
    std::uint32_t capacity() const;
    // Counts balls a spawn retired, for the report.
    void retired(std::size_t balls) { retired_ += balls; }
    // Spawns refused since the start.
    std::uint64_t refused() const { return refusedTotal_; }

    // Below this many balls the stage is never called full: so few balls are not what holds a frame rate down.
    static constexpr std::uint32_t leastCapacity = 50;

private:
    // Seconds a frame over the last frames; unknown before two frames.
    std::optional<double> measuredFrameSeconds() const;
    void learnCapacity(std::size_t ballsOnStage);
    void report(Clock::time_point now);

    SpawnLimits limits_;
    double pacedFps_ = ofDefaultFrameRate;
    // The last frames' durations in seconds, oldest overwritten first. The measure is the mean of all but the
    // longest: a single slow frame does not lower the capacity, but a stage or a machine that is slow every few
    // frames counts as slow as it is.
    std::array<double, 32> frameSeconds_{};
    std::size_t nextFrame_ = 0, measured_ = 0;
    std::optional<Clock::time_point> lastFrame_;
    // Unbounded until a frame rate under the floor teaches otherwise; kept through resets.
    double learned_ = std::numeric_limits<double>::infinity();
    int spawnsThisFrame_ = 0;
    std::uint64_t refusedTotal_ = 0;
    // Counts since the last report, and when the next may be given.
    std::uint64_t retired_ = 0, refused_ = 0;
    std::optional<Clock::time_point> nextReport_;
};
