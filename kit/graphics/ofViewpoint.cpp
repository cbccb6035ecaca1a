// The perspective view's placement and projection.
#include "graphics/ofViewpoint.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/trigonometric.hpp>

#include <cmath>

// Places an eye in front of the window and builds the matrix that takes world positions to clip
// space. The distance is chosen so that the plane z = 0 exactly fills the field of view, and
// lookAt then derives the orientation from the position, so the position has to be set first.
ofViewpoint ofViewpoint::facingWindow(float width, float height, bool vFlip, float fov, float nearDist,
                                          float farDist) {
    // For a height of 768 and 60 degrees this is 384 / tan(30°), about 665, giving default near
    // and far planes of about 66.5 and 6651.
    const float distance = 0.5f * height / std::tan(0.5f * glm::radians(fov));
    ofViewpoint view;
    view.fov = fov;
    view.near = nearDist != 0.0f ? nearDist : distance / 10.0f;
    view.far = farDist != 0.0f ? farDist : distance * 10.0f;
    view.vFlip = vFlip;
    view.position = ofVec3f(0.5f * width, 0.5f * height, distance);
    view.lookAt(ofVec3f(0.5f * width, 0.5f * height, 0.0f), ofVec3f(0.0f, 1.0f, 0.0f));
    return view;
}

void ofViewpoint::lookAt(const ofVec3f& target, const ofVec3f& up) {
    const glm::vec3 direction = glm::vec3(target) - glm::vec3(position);
    const glm::vec3 upward = up;
    // A target on the eye, or an up along the line of sight, names no orientation: keep the one there is.
    const float sine = glm::length(glm::cross(direction, upward));
    // Compared relative to both lengths, so scale does not matter; the negated form also rejects
    // NaN and a zero `up`.
    if (!(sine > 1e-6f * glm::length(direction) * glm::length(upward))) return;
    orientation = glm::quatLookAt(glm::normalize(direction), glm::normalize(upward));
}

glm::mat4 ofViewpoint::modelViewProjection(const ofRectangle& viewport) const {
    const float aspect = viewport.height > 0.0f ? viewport.width / viewport.height : 1.0f;
    glm::mat4 projection = glm::perspective(glm::radians(fov), aspect, near, far);
    if (vFlip) projection = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, -1.0f, 1.0f)) * projection;
    // The inverse of the eye's placement: move the eye to the origin, then undo its rotation, the
    // conjugate being the inverse of a unit quaternion.
    const glm::mat4 view = glm::mat4_cast(glm::conjugate(orientation)) * glm::translate(glm::mat4(1.0f), -glm::vec3(position));
    return projection * view;
}
