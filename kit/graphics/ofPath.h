#pragma once

#include "math/ofColor.h"
#include "math/ofVec3f.h"

#include <vector>

// A path made of circles, filled by the even-odd rule: two concentric circles give an annulus.
// The circles of one path are expected to share their centre.
class ofPath {
public:
    struct CircleShape {
        ofVec3f center;
        float radius;  // absolute value of what was given
    };

    void setCircleResolution(int resolution) { resolution_ = resolution; }
    int getCircleResolution() const { return resolution_; }
    // Adds a closed circle; a negative radius stands for the circle of that absolute size.
    void circle(const ofVec3f& center, float radius);
    void circle(float x, float y, float z, float radius) { circle(ofVec3f(x, y, z), radius); }
    void close() {}
    void clear() { circles_.clear(); }
    void setFilled(bool filled) { filled_ = filled; }
    void setFillColor(const ofColor& color) { fillColor_ = color; }
    const ofColor& getFillColor() const { return fillColor_; }
    bool isFilled() const { return filled_; }
    const std::vector<CircleShape>& getCircles() const { return circles_; }
    // Draws the filled bands in the path's own fill colour, untextured.
    void draw() const;

private:
    std::vector<CircleShape> circles_;
    int resolution_ = 20;
    bool filled_ = true;
    ofColor fillColor_;
};
