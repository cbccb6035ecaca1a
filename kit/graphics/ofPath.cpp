#include "graphics/ofPath.h"

#include "graphics/ofRenderer.h"

#include <cmath>

void ofPath::circle(const ofVec3f& center, float radius) { circles_.push_back({center, std::fabs(radius)}); }

// The kit draws fills only; a path that is not filled shows nothing.
void ofPath::draw() const {
    if (filled_) ofRenderer::get().evenOddCircles(circles_, fillColor_);
}
