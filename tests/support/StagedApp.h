#pragma once

#include "testApp.h"

#include <string>
#include <vector>

// Sets the values a typical setup file and setup would give, on an application that has not run setup: no
// sockets, no window. Images are named but need not exist; a test or benchmark then changes what it studies.
inline void stageApp(testApp& app) {
    app.config.profondeurZ = 200;
    app.config.maxCircles = 10;
    app.config.maxCircleWidth = 20;
    app.config.maxCircleIncrease = 30;
    app.config.minDistToLink = 100;
    app.config.maxDistToUnlink = 150;
    app.config.nbSynthsForBalls = 3;
    app.config.imagesPath = "images";
    app.config.textureNames = {"a.png", "b.png", "c.png"};
    app.settings.lifeSpeed = 1;
    app.settings.showLinks = true;
    app.settings.curvedLinks = true;
    app.settings.linkCurve = 0.1f;
    app.settings.linkAmpl = 0.5f;
    app.settings.linkBrightness = 255;
    app.settings.ballBrightness = 255;
}

// Points the application at the images ball0.png .. ball<count-1>.png of a data folder, one voice each.
inline void useBallImages(testApp& app, const std::string& dataFolder, int count) {
    app.config.imagesPath = dataFolder + "/images";
    app.config.textureNames.clear();
    for (int i = 0; i < count; ++i) app.config.textureNames.push_back("ball" + std::to_string(i) + ".png");
    app.config.nbSynthsForBalls = count;
}
