// The guard on new balls: the frame-rate floor and the caps, and their settings in config.xml.
#include "SpawnGuard.h"

#include "base/ofLog.h"
#include "files/ofXml.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>

namespace {

// So few balls are not what holds a frame rate down, and a machine busy with other programs must not cost the
// performer touches: below this many balls on stage, the floor refuses nothing.
constexpr std::size_t ballsTheFloorIgnores = 50;

// The whole number of `element` below `root` into `value` when it lies in least..most; an absent element
// leaves `value` as it is, silently.
void readWhole(const ofXml& root, const std::string& element, long least, long most, int& value) {
    const std::string path = "spawns/" + element;
    if (!root.exists(path)) return;
    std::istringstream text(root.getValue(path));
    long read = 0;
    const bool whole = static_cast<bool>(text >> read) && (text >> std::ws).eof();
    if (whole && read >= least && read <= most) {
        value = static_cast<int>(read);
        return;
    }
    std::cerr << "config.xml: " << path << " must be a whole number from " << least << " to " << most
              << "; keeping " << value << std::endl;
}

}  // namespace

SpawnLimits readSpawnLimits(const ofXml& root) {
    SpawnLimits limits;
    int minFps = static_cast<int>(limits.minFps);
    readWhole(root, "minFps", 0, 1000, minFps);
    limits.minFps = static_cast<float>(minFps);
    readWhole(root, "perFrame", 1, 100000, limits.perFrame);
    readWhole(root, "maxBalls", 1, 100000, limits.maxBalls);
    readWhole(root, "linksPerBall", 1, 100000, limits.linksPerBall);
    return limits;
}

void SpawnGuard::frameBegins(Clock::time_point now) {
    reportRefusals(now);
    if (lastFrame_) {
        frameSeconds_[nextFrame_] = std::chrono::duration<double>(now - *lastFrame_).count();
        nextFrame_ = (nextFrame_ + 1) % frameSeconds_.size();
        measured_ = std::min(measured_ + 1, frameSeconds_.size());
    }
    lastFrame_ = now;
    spawnsThisFrame_ = 0;
    nearFloorAllowance_ = static_cast<int>(std::lround(spawnShare(measuredFps()) * limits_.perFrame));
}

double SpawnGuard::measuredFps() const {
    if (measured_ < 2) return std::numeric_limits<double>::infinity();
    double total = 0, longest = 0;
    for (std::size_t i = 0; i < measured_; ++i) {
        total += frameSeconds_[i];
        longest = std::max(longest, frameSeconds_[i]);
    }
    const double counted = total - longest;
    return counted > 0 ? static_cast<double>(measured_ - 1) / counted : std::numeric_limits<double>::infinity();
}

// Whole from the pacing down a sixth of the way to the floor, none over the last half, and in proportion between.
// The half kept above the floor is for what the measure misses: the balls admitted in the last frames, and a
// machine that other programs slow down by a third at times. A floor at or above the pacing would refuse every
// spawn: it is kept to three quarters of it.
double SpawnGuard::spawnShare(double fps) const {
    if (limits_.minFps <= 0) return 1;
    const double top = pacedFps_ > 0 ? pacedFps_ : 2.0 * limits_.minFps;
    const double floor = std::min<double>(limits_.minFps, 0.75 * top);
    const double none = floor + (top - floor) / 2;
    const double full = floor + (top - floor) * 5 / 6;
    return std::clamp((fps - none) / (full - none), 0.0, 1.0);
}

bool SpawnGuard::admitLive(std::size_t ballsOnStage) {
    if (spawnsThisFrame_ >= limits_.perFrame) {
        refuse(Refusal::FrameFull);
        return false;
    }
    if (ballsOnStage >= ballsTheFloorIgnores && spawnsThisFrame_ >= nearFloorAllowance_) {
        refuse(Refusal::NearFloor);
        return false;
    }
    ++spawnsThisFrame_;
    return true;
}

bool SpawnGuard::admitOnStage(std::size_t ballsOnStage) {
    if (ballsOnStage < static_cast<std::size_t>(limits_.maxBalls)) return true;
    refuse(Refusal::StageFull);
    return false;
}

void SpawnGuard::refuse(Refusal why) {
    ++refused_;
    ++unrecorded_;
    latest_ = why;
    latestFps_ = measuredFps();
}

// A frame's refusals are reported together, so that a bundle's are counted in one line, and those held back by
// the rate limit go out with the first frame after it, refusals or not.
void SpawnGuard::reportRefusals(Clock::time_point now) {
    if (unrecorded_ == 0 && held_ == 0) return;
    const std::uint64_t count = refusalLog_.record(unrecorded_, now);
    held_ += unrecorded_;
    unrecorded_ = 0;
    if (count == 0) return;
    held_ = 0;
    ofLogLine line = ofLogWarning("spawns");
    line << "refused " << count << " spawn(s) since the last report; latest: ";
    switch (latest_) {
        case Refusal::NearFloor:
            line << "frame rate " << std::lround(latestFps_) << " fps, near the floor of " << limits_.minFps;
            break;
        case Refusal::FrameFull: line << limits_.perFrame << " spawns in this frame already"; break;
        case Refusal::StageFull: line << limits_.maxBalls << " balls on stage"; break;
    }
}
