#pragma once

#include "math/ofRectangle.h"
#include "math/ofVec3f.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

// A perspective camera. Its default placement, and the one setupPerspective gives, shows the window at pixel
// scale with y downwards: the same picture as drawing without a camera.
class ofCamera {
public:
    ofCamera();
    // Eye at (w/2, h/2, d) with d = (h/2) / tan(fov/2), looking at the window centre on z = 0,
    // near d/10 and far 10 d (when nearDist and farDist are 0). The other arguments are kept for the call's shape.
    void setupPerspective(bool vFlip, float fov, float nearDist, float farDist, const glm::vec2& lensOffset);
    void begin(const ofRectangle& viewport);
    void end();
    // Translates the camera by `offset`, relative to where it is.
    void move(const ofVec3f& offset);
    // Turns the camera to look at `target`, keeping its position.
    void lookAt(const ofVec3f& target, const ofVec3f& up);

    const ofVec3f& getPosition() const { return position_; }
    glm::mat4 getModelViewProjection(const ofRectangle& viewport) const;

private:
    // Placement is position + orientation (as a node's); lookAt only turns, move only translates.
    ofVec3f position_;
    glm::quat orientation_{1.0f, 0.0f, 0.0f, 0.0f};
    float fov_ = 60.0f;
    float near_ = 1.0f, far_ = 10.0f;
    // The window's y runs downwards, so the picture is flipped after projecting.
    bool vFlip_ = true;
};
