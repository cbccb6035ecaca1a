#pragma once

#include "math/ofVec3f.h"

#include <vector>

// An open line strip.
class ofPolyline {
public:
    void addVertex(const ofVec3f& point) { points_.push_back(point); }
    // Appends the n + 1 points (1-t)^2 a + 2t(1-t) c + t^2 b, t = i/n, i = 0..n.
    void quadBezierTo(const ofVec3f& a, const ofVec3f& control, const ofVec3f& b, int resolution);
    void clear() { points_.clear(); }
    const std::vector<ofVec3f>& getVertices() const { return points_; }
    std::size_t size() const { return points_.size(); }
    // Draws the strip in the current colour.
    void draw() const;

private:
    std::vector<ofVec3f> points_;
};
