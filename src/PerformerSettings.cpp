// The performer's settings at a start and a reset.
#include "PerformerSettings.h"

void PerformerSettings::restoreStartValues() {
    noiseFactor = 0;
    lifeSpeed = 1.0f;
    circleWidth = 0;
    circleSpacing = 0;
    nbCircles = 0;
    curvedLinks = true;
    linkCurve = 0.1f;
    linkAmpl = 0.5f;
    showLinks = true;
    linkBrightness = 255;
    circleBrightness = 0;
    ballBrightness = 255;
    cameraEnabled = false;
}
