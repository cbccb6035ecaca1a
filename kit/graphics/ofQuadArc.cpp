// A quadratic Bézier arc: its points and the fewest straight pieces that draw it.
#include "graphics/ofQuadArc.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

glm::vec3 ofQuadArc::at(int step, int steps) const {
    const float t = steps > 0 ? static_cast<float>(step) / static_cast<float>(steps) : 0.0f;
    const float u = 1.0f - t;
    return u * u * from + 2.0f * t * u * control + t * t * to;
}

int ofQuadArc::stepsWithin(float tolerance) const {
    if (resolution <= 1) return 1;
    const float bend = glm::length(from - 2.0f * control + to);
    const float modelError = bend / (4.0f * static_cast<float>(resolution * resolution));
    const float room = tolerance - modelError;
    if (room <= 0.0f) return resolution;
    const float steps = std::ceil(std::sqrt(bend / (4.0f * room)));
    // Also catches a bend that is not a number (a point at infinity).
    if (!(steps < static_cast<float>(resolution))) return resolution;
    return std::max(1, static_cast<int>(steps));
}
