// A ring around a ball.
#include "Circle.h"

#include <iostream>

namespace {
constexpr int circleResolution = 100;
}

Circle::Circle(int radius, float width, ofVec3f center)
    : radius(radius), width(static_cast<int>(width)), center(center) {
    // `width` here is the parameter, still a float: radius 20 and width 5 put the two circles at
    // 22.5 and 17.5, while the member keeps a whole 5.
    ring.setCircleResolution(circleResolution);
    const ofVec3f flatCenter(center.x, center.y, 1);
    ring.circle(flatCenter, radius + width / 2);
    ring.circle(flatCenter, radius - width / 2);
    ring.close();
    color.setHsb(255, 0, 255, 255);
    ring.setFillColor(color);
    ring.setFilled(true);
}

void Circle::update(ofVec3f newCenter, float newWidth, int newRadius) {
    center = newCenter;
    width = static_cast<int>(newWidth);
    radius = newRadius;
    // Without the clear, each update would add two more circles to the outlines already there.
    ring.clear();
    ring.setCircleResolution(circleResolution);
    // Whole numbers, unlike the constructor: a width of 5 gives a half of 2.
    const int halfWidth = width / 2;
    ring.circle(center, static_cast<float>(radius + halfWidth));
    ring.circle(center, static_cast<float>(radius - halfWidth));
    ring.close();
    ring.setFillColor(color);
    ring.setFilled(true);
}

void Circle::setBrightness(int b) {
    brightness = b;
    color.setBrightness(static_cast<float>(b));
    std::cout << "brightness dans cercle" << b << std::endl;
}
