#pragma once

#include <glm/vec3.hpp>

// A quadratic Bézier arc sampled at `resolution` + 1 even steps: the points (1-t)^2 from + 2t(1-t) control
// + t^2 to, t = i / resolution. A resolution of 0 is the single point `from`.
struct ofQuadArc {
    glm::vec3 from, control, to;
    int resolution = 0;

    // The arc at t = step / steps, evaluated as the renderer's shader evaluates it.
    glm::vec3 at(int step, int steps) const;
    // The fewest even steps (at most `resolution`, at least 1) whose straight pieces stay within `tolerance` of
    // the strip of `resolution` steps. The distance of a piece of parameter length h from its arc is
    // |from - 2 control + to| h^2 / 4: the bound for the drawn strip plus the bound for the strip it stands for.
    int stepsWithin(float tolerance) const;
};
