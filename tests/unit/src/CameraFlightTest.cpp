#include "CameraFlight.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One frame drawn through the camera, returning what it printed.
std::string frameThrough(CameraFlight& flight, const PerformerSettings& settings, float speedFactor = 1.0f) {
    ::testing::internal::CaptureStdout();
    flight.begin(settings, speedFactor);
    flight.end();
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(CameraFlight, EachFlyingFrameAcceleratesByTheScaledStepsAndAParkedCameraStays) {
    PerformerSettings settings;
    settings.camSpeed = 0.5f;
    settings.camPositionStep = ofVec3f(2, 0, -4);
    settings.camLookAtStep = ofVec3f(0, 6, 0);
    CameraFlight flight;

    EXPECT_EQ(frameThrough(flight, settings), "");
    const ofVec3f parked = flight.camera.getPosition();
    EXPECT_EQ(frameThrough(flight, settings), "");
    EXPECT_EQ(flight.camera.getPosition(), parked);

    flight.cameraMoving = true;
    EXPECT_EQ(frameThrough(flight, settings), "camSpeed : 0.5\n");
    EXPECT_EQ(frameThrough(flight, settings), "camSpeed : 0.5\n");
    // The velocity grows each frame, so the second frame moves twice as far as the first.
    EXPECT_EQ(flight.camVelocity, ofVec3f(2, 0, -4));
    EXPECT_EQ(flight.camera.getPosition(), parked + ofVec3f(3, 0, -6));
    EXPECT_EQ(flight.camLookAt, ofVec3f(0, 6, 0));

    flight.switchOn();
    EXPECT_FALSE(flight.cameraMoving);
    EXPECT_EQ(flight.camVelocity, ofVec3f(2, 0, -4)) << "switching on again keeps the flight's velocity";
}

// On tempo, the speed set is the speed at 120 beats a minute: at 180 the flight goes half as fast again.
TEST(CameraFlight, TheTemposFactorScalesTheSpeed) {
    PerformerSettings settings;
    settings.camSpeed = 0.5f;
    settings.camPositionStep = ofVec3f(2, 0, -4);
    CameraFlight flight;
    flight.cameraMoving = true;
    EXPECT_EQ(frameThrough(flight, settings, 1.5f), "camSpeed : 0.75\n");
    EXPECT_EQ(flight.camVelocity, ofVec3f(1.5f, 0, -3));
}
