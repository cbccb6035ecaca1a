// A morph's glides: each fader from its value to the scene's, each switch flipped at the start or at the end.
#include "SceneMorph.h"

#include "sceneRows.h"

#include <algorithm>
#include <cmath>

void SceneMorph::start(const PerformerSettings& from, const PerformerSettings& to, double seconds,
                       Clock::time_point now) {
    glides_.clear();
    for (const ControlRow* row : sceneRows()) {
        const float begin = sceneValue(*row, from), end = sceneValue(*row, to);
        if (begin == end) continue;
        glides_.push_back({row, begin, end, begin, isSwitch(*row) && end != 0});
    }
    start_ = now;
    seconds_ = seconds;
    running_ = true;
    stepped_ = false;
}

void SceneMorph::release(const std::string& address) {
    if (!running_) return;
    glides_.erase(std::remove_if(glides_.begin(), glides_.end(),
                                 [&](const Glide& glide) { return glide.row->address == address; }),
                  glides_.end());
}

const std::vector<SceneMove>& SceneMorph::step(Clock::time_point now) {
    moves_.clear();
    if (!running_) return moves_;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double progress = seconds_ > 0 ? std::clamp(elapsed / seconds_, 0.0, 1.0) : 1.0;
    const bool first = !stepped_;
    stepped_ = true;
    glides_.erase(std::remove_if(glides_.begin(), glides_.end(),
                                 [&](Glide& glide) { return stepGlide(glide, progress, first); }),
                  glides_.end());
    if (progress >= 1) running_ = false;
    return moves_;
}

// Moves `glide` for the step at `progress`; true once it has arrived.
bool SceneMorph::stepGlide(Glide& glide, double progress, bool first) {
    if (isSwitch(*glide.row)) {
        if (!(glide.switchOn ? first : progress >= 1)) return false;
        moves_.push_back({glide.row, glide.to});
        return true;
    }
    const float value = valueAt(glide, progress);
    if (value != glide.last) {
        glide.last = value;
        moves_.push_back({glide.row, value});
    }
    return progress >= 1;
}

// The scene's own value at the end; whole-number settings glide by whole steps.
float SceneMorph::valueAt(const Glide& glide, double progress) {
    if (progress >= 1) return glide.to;
    const double value = glide.from + (static_cast<double>(glide.to) - glide.from) * progress;
    return static_cast<float>(glide.row->wholeSetting ? std::round(value) : value);
}
