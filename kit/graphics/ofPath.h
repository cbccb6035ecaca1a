#pragma once

#include "math/ofColor.h"
#include "math/ofVec3f.h"

#include <vector>

// A path made of circles around one centre, filled by the even-odd rule: two circles give an annulus.
class ofPath {
public:

    void setCircleResolution(int resolution) { resolution_ = resolution; }
    int getCircleResolution() const { return resolution_; }
    // Adds a closed circle; a negative radius stands for the circle of that absolute size. The first circle's
    // centre is the path's.
    void circle(const ofVec3f& center, float radius);
    void circle(float x, float y, float z, float radius) { circle(ofVec3f(x, y, z), radius); }
    void close() {}
    void clear() { radii_.clear(); }
    void setFilled(bool filled) { filled_ = filled; }
    void setFillColor(const ofColor& color) { fillColor_ = color; }
    const ofColor& getFillColor() const { return fillColor_; }
    bool isFilled() const { return filled_; }
    const ofVec3f& getCenter() const { return center_; }
    // The radii by their size, in the order given.
    const std::vector<float>& getRadii() const { return radii_; }
    // Draws the filled bands in the path's own fill colour, untextured.
    void draw() const;

private:
    ofVec3f center_;
    std::vector<float> radii_;
    int resolution_ = 20;
    bool filled_ = true;
    ofColor fillColor_;
};
