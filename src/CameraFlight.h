#pragma once

// The camera's flight: the camera the scene is drawn through when it is on, and where its flight has taken it.

#include "PerformerSettings.h"
#include "graphics/ofCamera.h"
#include "math/ofVec3f.h"

class CameraFlight {
public:
    // What switching the camera on does: a fresh perspective, and the flight stopped.
    void switchOn();
    // Begins drawing through the camera, then flies it one step when it flies: the step shows from the next frame.
    // The speed is the settings' times `speedFactor` (the tempo's, when the flight follows it).
    void begin(const PerformerSettings& settings, float speedFactor);
    void end();
    // Aims the camera at (x, y, x), as a drag of the mouse does.
    void aim(int x, int y);

    ofCamera camera;
    bool cameraMoving = false;
    // The flight's displacement per frame and the point looked at; a reset keeps both, the flight goes on from
    // where it was.
    ofVec3f camVelocity;
    ofVec3f camLookAt;

private:
    void flyCamera(const PerformerSettings& settings, float speed);
};
