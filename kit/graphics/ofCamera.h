#pragma once

// The program's perspective camera: a view it places and turns, through which the renderer draws between begin
// and end.

#include "graphics/ofViewpoint.h"
#include "math/ofRectangle.h"
#include "math/ofVec3f.h"

#include <glm/mat4x4.hpp>

// Its default placement, and the one setupPerspective gives, shows the window at pixel scale with y downwards: the
// same picture as drawing without a camera.
class ofCamera {
public:
    ofCamera();
    // Faces the current window (see ofViewpoint::facingWindow). The lens offset is kept for the call's shape.
    void setupPerspective(bool vFlip, float fov, float nearDist, float farDist, const glm::vec2& lensOffset);
    void begin(const ofRectangle& viewport);
    void end();
    // Translates the camera by `offset`, relative to where it is.
    void move(const ofVec3f& offset);
    // Turns the camera to look at `target`, keeping its position.
    void lookAt(const ofVec3f& target, const ofVec3f& up);

    const ofVec3f& getPosition() const { return view_.position; }
    glm::mat4 getModelViewProjection(const ofRectangle& viewport) const;

private:
    ofViewpoint view_;
};
