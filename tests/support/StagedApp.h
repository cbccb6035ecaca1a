#pragma once

#include "testApp.h"

#include <string>
#include <vector>

// Sets the values a typical setup file and setup would give, on an application that has not run setup: no
// sockets, no window. Images are named but need not exist; a test or benchmark then changes what it studies.
inline void stageApp(testApp& app) {
    app.profondeurZ = 200;
    app.maxCircles = 10;
    app.maxCircleWidth = 20;
    app.maxCircleIncrease = 30;
    app.minDistToLink = 100;
    app.maxDistToUnlink = 150;
    app.nbSynthsForBalls = 3;
    app.imagesPath = "images";
    app.textureNames = {"a.png", "b.png", "c.png"};
    app.lifeSpeed = 1;
    app.showLinks = true;
    app.curvedLinks = true;
    app.linkCurve = 0.1f;
    app.linkAmpl = 0.5f;
    app.linkBrightness = 255;
    app.ballBrightness = 255;
}

// Points the application at the images ball0.png .. ball<count-1>.png of a data folder, one voice each.
inline void useBallImages(testApp& app, const std::string& dataFolder, int count) {
    app.imagesPath = dataFolder + "/images";
    app.textureNames.clear();
    for (int i = 0; i < count; ++i) app.textureNames.push_back("ball" + std::to_string(i) + ".png");
    app.nbSynthsForBalls = count;
}
