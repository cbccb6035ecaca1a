#pragma once

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <vector>

// How far apart two open strips of points are, for checking drawn curves against the curves they stand for.
namespace strip_distance {

using Points = std::vector<glm::vec3>;

inline float toSegment(const glm::vec3& point, const glm::vec3& a, const glm::vec3& b) {
    const glm::vec3 ab = b - a;
    const float length2 = glm::dot(ab, ab);
    const float t = length2 > 0 ? std::clamp(glm::dot(point - a, ab) / length2, 0.0f, 1.0f) : 0.0f;
    return glm::distance(point, a + t * ab);
}

inline float toStrip(const glm::vec3& point, const Points& strip) {
    if (strip.size() == 1) return glm::distance(point, strip.front());
    float nearest = 1e30f;
    for (std::size_t i = 1; i < strip.size(); ++i) nearest = std::min(nearest, toSegment(point, strip[i - 1], strip[i]));
    return nearest;
}

// The farthest any point of either strip lies from the other strip. Both strips are sampled along their
// segments, not only at their vertices, so that a straight piece cutting a corner is measured where it strays most.
inline float stray(const Points& drawn, const Points& reference) {
    constexpr int samples = 8;
    const auto worstOf = [](const Points& from, const Points& to) {
        float worst = from.size() == 1 ? toStrip(from.front(), to) : 0.0f;
        for (std::size_t i = 1; i < from.size(); ++i) {
            for (int s = 0; s <= samples; ++s) {
                const float t = static_cast<float>(s) / samples;
                worst = std::max(worst, toStrip(from[i - 1] + t * (from[i] - from[i - 1]), to));
            }
        }
        return worst;
    };
    return std::max(worstOf(drawn, reference), worstOf(reference, drawn));
}

}  // namespace strip_distance
