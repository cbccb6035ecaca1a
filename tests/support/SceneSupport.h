#pragma once

#include "PerformerSettings.h"

// A scene whose every fader and switch differs from the start values, at values no fader position gives by chance
// under a typical setup file.
inline PerformerSettings unusualScene() {
    PerformerSettings scene;
    scene.restoreStartValues();
    scene.lifeSpeed = 0.9137f;
    scene.noiseFactor = 199;
    scene.zPos = 123.456f;
    scene.nbCircles = 7;
    scene.circleWidth = 7.77f;
    scene.circleSpacing = 29;
    scene.showLinks = false;
    scene.curvedLinks = false;
    scene.linkCurve = 0.333f;
    scene.linkAmpl = 0.0001f;
    scene.ballBrightness = 1.5f;
    scene.linkBrightness = 254.99f;
    scene.circleBrightness = 100.1f;
    return scene;
}
