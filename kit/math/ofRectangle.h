#pragma once

// A rectangle in window pixels, origin at the top-left corner.
struct ofRectangle {
    float x = 0, y = 0, width = 0, height = 0;
};
