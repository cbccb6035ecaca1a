// Circles around one centre, filled by the even-odd rule.
#include "graphics/ofPath.h"

#include "graphics/ofRenderer.h"

#include <cmath>

void ofPath::circle(const ofVec3f& center, float radius) {
    if (radii_.empty()) center_ = center;
    radii_.push_back(std::fabs(radius));
}

// The kit draws fills only; a path that is not filled shows nothing.
void ofPath::draw() const {
    if (filled_) ofRenderer::get().evenOddCircles(center_, radii_, fillColor_);
}
