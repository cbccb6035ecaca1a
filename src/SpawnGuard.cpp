// The guard on new balls: the frame-rate floor and the caps, and their settings in config.xml.
#include "SpawnGuard.h"

#include "base/ofLog.h"
#include "files/ofXml.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace {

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
    ofLogWarning("config.xml") << path << " must be a whole number from " << least << " to " << most << "; keeping "
                               << value;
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

double effectiveFloorFps(double minFps, double pacedFps) {
    return pacedFps > 0 ? std::min(minFps, 0.75 * pacedFps) : minFps;
}

void SpawnGuard::frameBegins(Clock::time_point now, std::size_t ballsOnStage) {
    if (lastFrame_) {
        frameSeconds_[nextFrame_] = std::chrono::duration<double>(now - *lastFrame_).count();
        nextFrame_ = (nextFrame_ + 1) % frameSeconds_.size();
        measured_ = std::min(measured_ + 1, frameSeconds_.size());
    }
    lastFrame_ = now;
    spawnsThisFrame_ = 0;
    learnCapacity(ballsOnStage);
    report(now);
}

std::optional<double> SpawnGuard::measuredFrameSeconds() const {
    if (measured_ < 2) return std::nullopt;
    double total = 0, longest = 0;
    for (std::size_t i = 0; i < measured_; ++i) {
        total += frameSeconds_[i];
        longest = std::max(longest, frameSeconds_[i]);
    }
    const double counted = total - longest;
    if (counted <= 0) return std::nullopt;
    return counted / static_cast<double>(measured_ - 1);
}

// The capacity aims a twentieth above the floor, so that the frame times' jitter keeps the show at it or above.
void SpawnGuard::learnCapacity(std::size_t ballsOnStage) {
    const double floor = effectiveFloorFps(limits_.minFps, pacedFps_);
    if (floor <= 0) {
        learned_ = std::numeric_limits<double>::infinity();
        return;
    }
    const std::optional<double> frameSeconds = measuredFrameSeconds();
    if (!frameSeconds || ballsOnStage == 0) return;
    const double aimedSeconds = 1 / (1.05 * floor);
    const double estimate = static_cast<double>(ballsOnStage) * aimedSeconds / *frameSeconds;
    learned_ = *frameSeconds <= aimedSeconds ? std::max(learned_, estimate) : estimate;
    learned_ = std::max(learned_, static_cast<double>(leastCapacity));
}

std::uint32_t SpawnGuard::capacity() const {
    return static_cast<std::uint32_t>(std::lround(std::min<double>(learned_, limits_.maxBalls)));
}

bool SpawnGuard::admitLive() {
    if (spawnsThisFrame_ >= limits_.perFrame) {
        ++refused_;
        ++refusedTotal_;
        return false;
    }
    ++spawnsThisFrame_;
    return true;
}

// Retiring is routine at capacity: a notice with the counts, only when there are some, at most once a minute.
void SpawnGuard::report(Clock::time_point now) {
    if (retired_ == 0 && refused_ == 0) return;
    if (nextReport_ && now < *nextReport_) return;
    nextReport_ = now + std::chrono::minutes(1);
    ofLogLine line = ofLogNotice("spawns");
    line << "since the last report: ";
    if (retired_ > 0) line << retired_ << " oldest ball(s) retired at the stage's capacity of " << capacity();
    if (retired_ > 0 && refused_ > 0) line << "; ";
    if (refused_ > 0) line << refused_ << " spawn(s) refused over " << limits_.perFrame << " in a frame";
    retired_ = refused_ = 0;
}
