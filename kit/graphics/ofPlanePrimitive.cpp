// A textured rectangle in the x-y plane.
#include "graphics/ofPlanePrimitive.h"

#include "graphics/ofRenderer.h"

// Holds a rectangle's size, position and texture corners as independent values, so the setters may
// come in any order; draw passes them unchanged to the renderer, which applies its current colour
// and bound image.
void ofPlanePrimitive::set(float width, float height) {
    width_ = width;
    height_ = height;
}

void ofPlanePrimitive::setPosition(float x, float y, float z) { position_ = ofVec3f(x, y, z); }

void ofPlanePrimitive::setPosition(const ofVec3f& position) { position_ = position; }

void ofPlanePrimitive::mapTexCoords(float left, float top, float right, float bottom) {
    texLeft_ = left;
    texTop_ = top;
    texRight_ = right;
    texBottom_ = bottom;
}

void ofPlanePrimitive::draw() const {
    ofRenderer::get().plane(position_, width_, height_, glm::vec4(texLeft_, texTop_, texRight_, texBottom_));
}
