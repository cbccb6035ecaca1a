#pragma once

#include "base/ofDefaults.h"

#include <cmath>

// What a frame is drawn into: the logical size in which the world is laid out (positions, bounds, the camera)
// and how many framebuffer pixels stand for one logical pixel. The frame loop sets it before every frame.
struct ofViewport {
    int width = ofDefaultWidth;
    int height = ofDefaultHeight;
    float pixelScale = 1.0f;

    int pixelWidth() const { return static_cast<int>(std::lround(width * pixelScale)); }
    int pixelHeight() const { return static_cast<int>(std::lround(height * pixelScale)); }
};
