#pragma once

#include "math/ofVec3f.h"

// A flat rectangle in the x-y plane, centred on its position, carrying texture coordinates in image pixels.
class ofPlanePrimitive {
public:
    void set(float width, float height);
    void setPosition(float x, float y, float z);
    void setPosition(const ofVec3f& position);
    // Texture coordinates of the corners in image pixels; kept when the plane is resized.
    void mapTexCoords(float left, float top, float right, float bottom);
    // Draws the plane in the current colour, textured by the bound image if any.
    void draw() const;

    float getWidth() const { return width_; }
    float getHeight() const { return height_; }
    const ofVec3f& getPosition() const { return position_; }

private:
    float width_ = 0, height_ = 0;
    ofVec3f position_;
    float texLeft_ = 0, texTop_ = 0, texRight_ = 0, texBottom_ = 0;
};
