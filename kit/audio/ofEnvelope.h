#pragma once

// A follower that moves a signal toward each new value with an attack time going up and a release time going
// down, so the signal neither jumps nor lingers.

#include "audio/ofAudioSettings.h"

class ofEnvelope {
public:
    explicit ofEnvelope(ofEnvelopeTimes times = {}) : times_(times) {}
    // Moves toward `target` over `seconds` of sound; a time of 0 reaches it at once. Returns the new value.
    float follow(float target, float seconds);
    void reset() { value_ = 0; }
    float value() const { return value_; }

private:
    ofEnvelopeTimes times_;
    float value_ = 0;
};
