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

// Which show the benchmarks play. The shipped stage links as data/config.xml does (within 150 px, unlinked past 220),
// so a ball has many long links: the show a newcomer gets, and the stage every goal is measured on. The sparse
// stage links within 60 px and unlinks past 90, the lighter show the earlier figures were measured on.
enum class BenchStage { Shipped, Sparse };

struct LinkDistances {
    int link, unlink;
};

inline LinkDistances linkDistancesOf(BenchStage stage) {
    return stage == BenchStage::Shipped ? LinkDistances{150, 220} : LinkDistances{60, 90};
}

// The whole frame's stage: `balls` live balls with three rings each over the window, the shipped images, noise on,
// links straight or curved at the stage's distances; the spawns' console lines silenced.
inline void stageWholeFrame(testApp& app, int balls, bool curved, BenchStage stage = BenchStage::Shipped) {
    const SilentConsole silent;
    ofSeedRandom(9);
    stageApp(app);
    useBallImages(app, std::filesystem::absolute("data").string(), 5);
    app.settings.noiseFactor = 20;
    app.settings.nbCircles = 3;
    app.settings.circleWidth = 4;
    app.settings.circleSpacing = 8;
    const LinkDistances distances = linkDistancesOf(stage);
    app.config.minDistToLink = distances.link;
    app.config.maxDistToUnlink = distances.unlink;
    app.settings.curvedLinks = curved;
    for (int i = 0; i < balls; ++i) {
        app.spawnBall(static_cast<int>(ofRandom(1024)), static_cast<int>(ofRandom(768)), 0,
                      testApp::SpawnImage::OfVoice, testApp::SpawnRings::Current);
    }
}
