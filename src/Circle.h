#pragma once

#include "math/ofColor.h"
#include "graphics/ofPath.h"
#include "math/ofVec3f.h"

// One ring around a ball: a filled annulus made of two concentric circles.
class Circle {
public:
    Circle(int radius, float width, ofVec3f center);
    virtual ~Circle() = default;

    // Moves the ring and rebuilds its outline around the new centre, width and radius.
    void update(ofVec3f center, float width, int radius);
    ofPath getRing() const { return ring; }
    const ofPath& ringPath() const { return ring; }
    // Shows from the next update.
    void setBrightness(int b);

    int radius;
    int width;
    ofVec3f center;
    ofPath ring;
    ofColor color;
    int hue = 255;
    int saturation = 0;
    int brightness = 255;
};
