// The attack and release follower.
#include "audio/ofEnvelope.h"

#include <cmath>

float ofEnvelope::follow(float target, float seconds) {
    const float time = target > value_ ? times_.attack : times_.release;
    // Exponential in `seconds`, so two 5 ms steps toward one target land where one of 10 ms does.
    const float step = time > 0 ? 1 - std::exp(-seconds / time) : 1;
    value_ += (target - value_) * step;
    return value_;
}
