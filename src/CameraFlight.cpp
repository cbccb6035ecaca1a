// The camera's flight: each flying frame its velocity grows by the position step and its look-at moves by the
// look-at step, both scaled by the speed.
#include "CameraFlight.h"

#include "graphics/ofGraphics.h"

#include <iostream>

void CameraFlight::switchOn() {
    camera.setupPerspective(true, 60, 0, 0, glm::vec2(0, 0));
    cameraMoving = false;
}

void CameraFlight::begin(const PerformerSettings& settings, float speedFactor) {
    camera.begin(ofGetCurrentViewport());
    if (cameraMoving) flyCamera(settings, settings.camSpeed * speedFactor);
}

void CameraFlight::end() { camera.end(); }

void CameraFlight::aim(int x, int y) {
    camera.lookAt(ofVec3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x)), ofVec3f(0, 1, 0));
}

void CameraFlight::flyCamera(const PerformerSettings& settings, float speed) {
    camVelocity += speed * settings.camPositionStep;
    camera.move(camVelocity);
    camLookAt += speed * settings.camLookAtStep;
    camera.lookAt(camLookAt, ofVec3f(0, 1, 0));
    std::cout << "camSpeed : " << speed << std::endl;
}
