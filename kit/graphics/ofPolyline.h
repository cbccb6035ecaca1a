#pragma once

#include "graphics/ofQuadArc.h"
#include "math/ofVec3f.h"

#include <cstddef>
#include <vector>

// An open line strip, kept as the arcs and points it was built from: drawing hands the arcs to the renderer,
// which evaluates them on the GPU; the points are worked out only when asked for.
class ofPolyline {
public:
    void addVertex(const ofVec3f& point);
    // Appends the n + 1 points (1-t)^2 a + 2t(1-t) c + t^2 b, t = i/n, i = 0..n.
    void quadBezierTo(const ofVec3f& a, const ofVec3f& control, const ofVec3f& b, int resolution);
    void clear();
    const std::vector<ofVec3f>& getVertices() const;
    std::size_t size() const { return size_; }
    // Draws the strip in the current colour.
    void draw() const;

private:
    std::vector<ofQuadArc> arcs_;
    std::size_t size_ = 0;
    // The points, filled on demand.
    mutable std::vector<ofVec3f> points_;
    mutable bool pointsValid_ = true;
};
