#pragma once

#include <cstdint>

// The kit's one random generator, seeded from the clock unless ofSeedRandom is called.
void ofSeedRandom(std::uint32_t seed);
// Uniform in [0, max); 0 when max is 0.
float ofRandom(float max);
// Uniform in [min, max) of the two; exactly a when a == b.
float ofRandom(float a, float b);

// Smooth 1-D noise in [0, 1].
float ofNoise(float x);

// Linear map from [inputMin, inputMax] to [outputMin, outputMax]. An input range narrower
// than float epsilon gives outputMin (with a warning on the kit's log).
float ofMap(float value, float inputMin, float inputMax, float outputMin, float outputMax, bool clamp = false);
