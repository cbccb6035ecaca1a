#pragma once

// A perspective view as a plain value: where the eye is, which way it looks and how it projects. It knows no
// drawing state, so the renderer and the camera both build on it.

#include "math/ofRectangle.h"
#include "math/ofVec3f.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

struct ofViewpoint {
    static constexpr float defaultFov = 60.0f;

    // Eye at (w/2, h/2, d) with d = (h/2) / tan(fov/2), looking at the window's centre on z = 0, near d/10 and far
    // 10 d (when nearDist and farDist are 0): the window at pixel scale, as drawing without a camera shows it.
    static ofViewpoint facingWindow(float width, float height, bool vFlip = true, float fov = defaultFov,
                                      float nearDist = 0.0f, float farDist = 0.0f);

    // Turns the eye to look at `target`, keeping its position.
    void lookAt(const ofVec3f& target, const ofVec3f& up);
    glm::mat4 modelViewProjection(const ofRectangle& viewport) const;

    // Placement is position + orientation (as a node's).
    ofVec3f position;
    glm::quat orientation{1.0f, 0.0f, 0.0f, 0.0f};
    float fov = defaultFov;
    float near = 1.0f, far = 10.0f;
    // The window's y runs downwards, so the picture is flipped after projecting.
    bool vFlip = true;
};
