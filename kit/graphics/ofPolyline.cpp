// An open strip of points and quadratic Bézier arcs.
#include "graphics/ofPolyline.h"

#include "graphics/ofRenderer.h"

// Stores single points and curves alike as arcs, a point being an arc of resolution 0 with all
// three positions equal. Each change updates the point count and marks the cached points stale.
void ofPolyline::addVertex(const ofVec3f& point) {
    arcs_.push_back({point, point, point, 0});
    size_ += 1;
    pointsValid_ = false;
}

void ofPolyline::quadBezierTo(const ofVec3f& a, const ofVec3f& control, const ofVec3f& b, int resolution) {
    if (resolution < 0) return;
    arcs_.push_back({a, control, b, resolution});
    // An arc of 10 steps adds 11 points; counting here lets size() answer without working the
    // points out.
    size_ += static_cast<std::size_t>(resolution) + 1;
    pointsValid_ = false;
}

void ofPolyline::clear() {
    arcs_.clear();
    size_ = 0;
    pointsValid_ = false;
}

// The returned reference is to the cache, whose contents are replaced by the first call after a
// change.
const std::vector<ofVec3f>& ofPolyline::getVertices() const {
    if (pointsValid_) return points_;
    points_.clear();
    for (const ofQuadArc& arc : arcs_) {
        for (int i = 0; i <= arc.resolution; ++i) points_.emplace_back(arc.at(i, arc.resolution));
    }
    pointsValid_ = true;
    return points_;
}

void ofPolyline::draw() const { ofRenderer::get().arcs(arcs_); }
