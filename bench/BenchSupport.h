#pragma once

#include "StagedApp.h"
#include "math/ofMath.h"
#include "testApp.h"

#include <filesystem>
#include <iostream>

// Silences the program's console lines (one per spawned ball) for as long as it lives.
struct SilentConsole {
    SilentConsole() { std::cout.setstate(std::ios::badbit); }
    ~SilentConsole() { std::cout.clear(); }
};

// The whole frame's stage: `balls` live balls with three rings each over the window, the shipped images, noise on,
// links straight or curved; the spawns' console lines silenced.
inline void stageWholeFrame(testApp& app, int balls, bool curved) {
    const SilentConsole silent;
    ofSeedRandom(9);
    stageApp(app);
    useBallImages(app, std::filesystem::absolute("data").string(), 5);
    app.settings.noiseFactor = 20;
    app.settings.nbCircles = 3;
    app.settings.circleWidth = 4;
    app.settings.circleSpacing = 8;
    app.config.minDistToLink = 60;
    app.config.maxDistToUnlink = 90;
    app.settings.curvedLinks = curved;
    for (int i = 0; i < balls; ++i) {
        app.spawnBall(static_cast<int>(ofRandom(1024)), static_cast<int>(ofRandom(768)), 0,
                      testApp::SpawnImage::OfVoice, testApp::SpawnRings::Current);
    }
}
