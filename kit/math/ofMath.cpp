// The seeded random numbers, simplex noise and linear mapping.
#include "math/ofMath.h"

#include "base/ofLog.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <glm/gtc/noise.hpp>
#include <random>

namespace {

std::mt19937& generator() {
    static std::mt19937 engine(static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return engine;
}

float uniformUnit() {
    // 24 random bits give every float in [0, 1) that a float can hold at that spacing.
    return static_cast<float>(generator()() >> 8) * (1.0f / 16777216.0f);
}

}  // namespace

void ofSeedRandom(std::uint32_t seed) { generator().seed(seed); }

float ofRandom(float max) { return uniformUnit() * max; }

float ofRandom(float a, float b) {
    const float low = std::min(a, b);
    const float high = std::max(a, b);
    if (low == high) return a;
    const float value = low + uniformUnit() * (high - low);
    // Rounding can land on the upper end; keep the range half-open.
    return value < high ? value : std::nextafter(high, low);
}

float ofNoise(float x) {
    const float value = glm::simplex(glm::vec2(x, 0.0f)) * 0.5f + 0.5f;
    return std::clamp(value, 0.0f, 1.0f);
}

float ofMap(float value, float inputMin, float inputMax, float outputMin, float outputMax, bool clamp) {
    if (std::fabs(inputMin - inputMax) < FLT_EPSILON) {
        // Callers map every frame; one warning says it without flooding the log.
        static std::atomic<bool> warned{false};
        if (!warned.exchange(true)) {
            ofLogWarning("ofMap") << "input range " << inputMin << " to " << inputMax << " is too narrow, giving "
                                  << outputMin << " (said once)";
        }
        return outputMin;
    }
    float result = (value - inputMin) / (inputMax - inputMin) * (outputMax - outputMin) + outputMin;
    if (clamp) {
        result = outputMax < outputMin ? std::clamp(result, outputMax, outputMin)
                                       : std::clamp(result, outputMin, outputMax);
    }
    return result;
}
