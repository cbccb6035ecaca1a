// A perspective camera that moves and turns, seeing the stage at pixel scale with y down.
#include "graphics/ofCamera.h"

#include "graphics/ofRenderer.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/trigonometric.hpp>

#include <cmath>

ofCamera::ofCamera() { setupPerspective(true, 60.0f, 0.0f, 0.0f, glm::vec2(0.0f)); }

void ofCamera::setupPerspective(bool vFlip, float fov, float nearDist, float farDist, const glm::vec2&) {
    const float width = static_cast<float>(ofRenderer::get().viewport().width);
    const float height = static_cast<float>(ofRenderer::get().viewport().height);
    const float distance = 0.5f * height / std::tan(0.5f * glm::radians(fov));
    fov_ = fov;
    near_ = nearDist != 0.0f ? nearDist : distance / 10.0f;
    far_ = farDist != 0.0f ? farDist : distance * 10.0f;
    vFlip_ = vFlip;
    position_ = ofVec3f(0.5f * width, 0.5f * height, distance);
    lookAt(ofVec3f(0.5f * width, 0.5f * height, 0.0f), ofVec3f(0.0f, 1.0f, 0.0f));
}

void ofCamera::begin(const ofRectangle& viewport) {
    ofRenderer::get().beginView(getModelViewProjection(viewport), viewport);
}

void ofCamera::end() { ofRenderer::get().endView(); }

void ofCamera::move(const ofVec3f& offset) { position_ += offset; }

void ofCamera::lookAt(const ofVec3f& target, const ofVec3f& up) {
    const glm::vec3 direction = glm::vec3(target) - glm::vec3(position_);
    const glm::vec3 upward = up;
    // A target on the camera, or an up along the line of sight, names no orientation: keep the one we have.
    const float sine = glm::length(glm::cross(direction, upward));
    if (!(sine > 1e-6f * glm::length(direction) * glm::length(upward))) return;
    orientation_ = glm::quatLookAt(glm::normalize(direction), glm::normalize(upward));
}

glm::mat4 ofCamera::getModelViewProjection(const ofRectangle& viewport) const {
    const float aspect = viewport.height > 0.0f ? viewport.width / viewport.height : 1.0f;
    glm::mat4 projection = glm::perspective(glm::radians(fov_), aspect, near_, far_);
    if (vFlip_) projection = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, -1.0f, 1.0f)) * projection;
    const glm::mat4 view = glm::mat4_cast(glm::conjugate(orientation_)) * glm::translate(glm::mat4(1.0f), -glm::vec3(position_));
    return projection * view;
}
