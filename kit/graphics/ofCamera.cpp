// The perspective camera: placed on the current window, drawn through by the renderer.
#include "graphics/ofCamera.h"

#include "graphics/ofRenderer.h"

// Holds a viewpoint and turns it into a matrix for the renderer. Setup reads the window's size at
// the time of the call, move and lookAt then change the viewpoint, and begin hands over the
// matrix.
ofCamera::ofCamera() { setupPerspective(true, ofViewpoint::defaultFov, 0.0f, 0.0f, glm::vec2(0.0f)); }

void ofCamera::setupPerspective(bool vFlip, float fov, float nearDist, float farDist, const glm::vec2&) {
    const ofViewport& window = ofRenderer::get().viewport();
    view_ = ofViewpoint::facingWindow(static_cast<float>(window.width), static_cast<float>(window.height), vFlip,
                                        fov, nearDist, farDist);
}

void ofCamera::begin(const ofRectangle& viewport) {
    // The matrix is computed here, so a move or lookAt made before end() shows only from the next
    // begin.
    ofRenderer::get().beginView(getModelViewProjection(viewport), viewport);
}

void ofCamera::end() { ofRenderer::get().endView(); }

void ofCamera::move(const ofVec3f& offset) { view_.position += offset; }

void ofCamera::lookAt(const ofVec3f& target, const ofVec3f& up) { view_.lookAt(target, up); }

glm::mat4 ofCamera::getModelViewProjection(const ofRectangle& viewport) const {
    return view_.modelViewProjection(viewport);
}
