// A ball: its walk, its growth, its rings and links, and how it is drawn.
#include "Ball.h"

#include "app/ofAppRunner.h"
#include "graphics/ofGraphics.h"
#include "math/ofMath.h"

#include <algorithm>
#include <iostream>
#include <utility>

// Moves, sizes and draws one ball. update() takes a step of the walk, scales the radius, checks
// both against their limits and then moves the rings. A ball past a limit is emptied by fadeOut()
// and marked dead, which checkIfDead() reports. Adding or removing rings also changes nbCircles,
// which places the next ring.
Ball::Ball(int refNumber, int x, int y, int z, int synthNumber, std::string imagePath, int noiseFactor,
           float lifeSpeed, int nbCircles, int circleWidth, int circleSpacing, float maxRadius, float minRadius,
           float brightness)
    : refNumber(refNumber),
      synthNumber(synthNumber),
      position(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)),
      lifeSpeed(lifeSpeed),
      maxRadius(maxRadius),
      minRadius(minRadius),
      radius(0),
      noiseFactor(noiseFactor),
      nbCircles(nbCircles),
      circleWidth(static_cast<float>(circleWidth)),
      circleSpacing(circleSpacing),
      brightness(brightness),
      imagePath(std::move(imagePath)) {
    std::cout << "newBall " << refNumber;
    radius = ofRandom(minRadius, maxRadius);
    // The member, as the parameter of the same name has been moved from.
    image.loadImage(this->imagePath);
    plane.set(100, 100);
    plane.setPosition(200, 200, 10);
    plane.mapTexCoords(0, 0, image.getWidth(), image.getHeight());
    // synthHues has ten entries: voice 3 gets hue 28, while a number outside 0 to 9 has no entry
    // and gets saturation 0.
    const bool knownVoice = synthNumber >= 0 && synthNumber <= 9;
    hue = knownVoice ? static_cast<float>(synthHues[synthNumber]) : 42.0f;
    saturation = knownVoice ? 150.0f : 0.0f;
    color.setHsb(hue, saturation, brightness, 255);
    fadeIn(radius);
    std::cout << " : [" << x << "," << y << "," << z << "] synth :" << synthNumber << std::endl;
}

Ball::~Ball() {
    removeCircles();
    removeLinks();
}

void Ball::fadeIn(float) {
    for (int i = 0; i < nbCircles; ++i) {
        circles.push_back(std::make_shared<Circle>(i * circleSpacing + 30, circleWidth, position));
    }
}

void Ball::update() {
    for (int axis = 0; axis < 3; ++axis) {
        const float r = ofRandom(1);
        const float n = ofNoise(velocity[axis]);
        // With noiseFactor 10 and the noise at its top of 1, an axis changes by at most 0.05 a
        // frame.
        velocity[axis] += (r - 0.5f) * n * static_cast<float>(noiseFactor) * 0.01f;
    }
    position += velocity;
    // Compounds each frame: from 100 at lifeSpeed 1.01 the radius passes 110 on the tenth.
    radius *= lifeSpeed;

    if (radius < minRadius || radius > maxRadius) {
        fadeOut();
    } else if (position.x < 0 || position.x > ofGetWidth() || position.y < 0 || position.y > ofGetHeight()) {
        fadeOut();
    }

    for (std::size_t k = 0; k < circles.size(); ++k) {
        // The index sets the distance: with a spacing of 15 the third ring gets 30.
        circles[k]->update(position, circleWidth, static_cast<int>(k) * circleSpacing);
    }
}

void Ball::fadeOut() {
    removeCircles();
    removeLinks();
    radius = 0;
    dead = true;
}

// Unlike fadeOut(), this leaves rings and links in place.
void Ball::setRadius(float r) {
    if (r > maxRadius || r < minRadius) {
        dead = true;
        return;
    }
    radius = r;
}

void Ball::draw() {
    image.bind();
    // Rebuilt on each draw, as setBrightness() changes only the number.
    color.setHsb(hue, saturation, brightness, 255);
    ofSetColor(color);
    plane.set(radius, radius);
    plane.setPosition(position);
    plane.draw();
    image.unbind();
    // Drawn after the unbind, so the image does not texture the rings.
    for (const auto& circle : circles) circle->ringPath().draw();
}

void Ball::addCircle(int, int width) {
    // A radius of 40 with 3 rings spaced 10 gives 70.
    const int ringRadius = static_cast<int>(radius + static_cast<float>(nbCircles * circleSpacing));
    circles.push_back(std::make_shared<Circle>(ringRadius, static_cast<float>(width), position));
    ++nbCircles;
}

void Ball::setCircleBrightness(int b) {
    for (const auto& circle : circles) {
        circle->setBrightness(b);
        std::cout << "brightness dans balle" << b << std::endl;
    }
}

void Ball::addLink(int ref) {
    // Adding 5 to links 2 and 7 gives 2, 5, 7; adding 7 again changes nothing. checkLink() and
    // removeLink() need this order.
    const auto at = std::lower_bound(links.begin(), links.end(), ref);
    if (at == links.end() || *at != ref) links.insert(at, ref);
}

bool Ball::checkLink(int ref) const { return std::binary_search(links.begin(), links.end(), ref); }

void Ball::removeLink(int ref) {
    const auto at = std::lower_bound(links.begin(), links.end(), ref);
    if (at != links.end() && *at == ref) links.erase(at);
}

void Ball::removeCircles() {
    circles.clear();
    // Without this, addCircle() would leave room for rings that are gone.
    nbCircles = 0;
}
