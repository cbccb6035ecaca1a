#pragma once

#include "math/ofColor.h"

#include <glm/vec3.hpp>

#include <vector>

// What the kit's primitives asked the renderer to draw, in painter's order, as shapes rather than vertices:
// a frame's picture can then be checked without a GPU and whatever the batch's encoding.
struct ofDrawnShape {
    enum class Kind { Plane, Strip, Bands };
    Kind kind = Kind::Plane;
    ofColor color;
    // Plane: its centre. Strip: its points, in order. Bands: the centre of the circles.
    std::vector<glm::vec3> points;
    // Plane: width and height. Bands: the radii of the circles, as given.
    std::vector<float> sizes;
    // Plane: the image's layer, 0 for none.
    int layer = 0;
};

using ofDrawLog = std::vector<ofDrawnShape>;

// While `log` is set, every shape drawn is also appended to it; null stops the logging.
void ofLogDrawing(ofDrawLog* log);
