#pragma once

// The performer's settings: every value the controller's faders, switches and camera controls set.

#include "math/ofVec3f.h"

// One plain value, so that a snapshot of the stage's settings is a copy.
struct PerformerSettings {
    // The scene: how fast balls live, how far noise moves them, the depth of new balls.
    float lifeSpeed = 0;
    int noiseFactor = 0;
    float zPos = 0;
    // The rings of new balls.
    int nbCircles = 0;
    float circleWidth = 0;
    int circleSpacing = 0;
    // Links: the switches, the curve and its amplitude.
    bool showLinks = false;
    bool curvedLinks = false;
    float linkCurve = 0;
    float linkAmpl = 0;
    // Brightness of balls, links and rings.
    float ballBrightness = 0;
    float linkBrightness = 0;
    float circleBrightness = 0;
    // Camera: the switch, the steps of its flight and their speed.
    bool cameraEnabled = false;
    ofVec3f camPositionStep;
    ofVec3f camLookAtStep;
    float camSpeed = 0;
    // The tempo: spawns wait for the next beat (1) or half-beat (2), or not (0); the flight's speed follows the
    // tempo (the speed as set at 120 beats a minute).
    int quantise = 0;
    bool cameraOnTempo = false;

    // The values a start and a reset give. The depth and the camera's steps and speed are kept, so that a reset
    // clears the stage without moving the performer's view.
    void restoreStartValues();
};
