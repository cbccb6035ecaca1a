// An open strip of points, with quadratic Bézier arcs.
#include "graphics/ofPolyline.h"

#include "graphics/ofRenderer.h"

void ofPolyline::quadBezierTo(const ofVec3f& a, const ofVec3f& control, const ofVec3f& b, int resolution) {
    if (resolution < 0) return;
    points_.reserve(points_.size() + static_cast<std::size_t>(resolution) + 1);
    for (int i = 0; i <= resolution; ++i) {
        const float t = resolution > 0 ? static_cast<float>(i) / static_cast<float>(resolution) : 0.0f;
        const float u = 1.0f - t;
        points_.emplace_back(u * u * a + 2.0f * t * u * control + t * t * b);
    }
}

void ofPolyline::draw() const {
    ofRenderer::get().strip(points_);
}
