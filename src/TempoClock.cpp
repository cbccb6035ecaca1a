// The beat counted frame by frame, its pulses, and the moves its sources ask for.
#include "TempoClock.h"

#include <cmath>

namespace {

// A beat summed from frames' shares lands a hair short of the whole number it should reach.
constexpr double landing = 1e-9;

std::int64_t wholePart(double value) { return static_cast<std::int64_t>(std::floor(value + landing)); }

// Whether `current` passed `last`, and if so the new last.
bool passed(std::int64_t current, std::int64_t& last) {
    if (current <= last) return false;
    last = current;
    return true;
}

}  // namespace

void TempoClock::setFrameRate(double framesPerSecond) {
    if (framesPerSecond > 0 && std::isfinite(framesPerSecond)) framesPerSecond_ = framesPerSecond;
}

void TempoClock::advanceFrame() {
    if (running_) beat_ += beatsPerFrame();
    signals_.beatPulse = running_ && passed(wholePart(beat_), lastBeat_);
    signals_.barPulse = running_ && passed(wholePart(beat_ / barBeats), lastBar_);
    crossedHalf_ = running_ && passed(wholePart(beat_ * 2), lastHalf_);
    signals_.phase = static_cast<float>(beat_ - std::floor(beat_ + landing));
    if (signals_.phase < 0) signals_.phase = 0;
}

bool TempoClock::setBpm(double bpm) {
    if (!(bpm >= slowestBpm && bpm <= fastestBpm)) return false;
    bpm_ = bpm;
    return true;
}

double TempoClock::barBeat() const { return beat_ - std::floor(beat_ / barBeats) * barBeats; }

bool TempoClock::setBarBeat(double barBeat) {
    if (!(barBeat >= 0 && barBeat <= barBeats)) return false;
    double move = barBeat - this->barBeat();
    if (move > barBeats / 2) move -= barBeats;
    if (move <= -barBeats / 2) move += barBeats;
    beat_ += move;
    return true;
}

void TempoClock::start() {
    beat_ = 0;
    lastBeat_ = lastHalf_ = lastBar_ = -1;
    running_ = true;
}
