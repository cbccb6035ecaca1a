// Drawing the frame's links, straight or curved.
#include "testApp.h"

#include "graphics/ofGraphics.h"
#include "math/ofMath.h"

#include <algorithm>

// Pairs of reference number and index, sorted, so that a ball's links are found without testing every later ball.
void testApp::indexBallsByRef() {
    ballsByRef_.clear();
    for (std::size_t i = 0; i < population.balls.size(); ++i) {
        ballsByRef_.emplace_back(population.balls[i]->getRefNumber(), i);
    }
    std::sort(ballsByRef_.begin(), ballsByRef_.end());
}

// Links of ball `from` to itself and to every later ball it is linked to, in the order of the balls.
void testApp::drawLinks(std::size_t from) {
    const Ball& ball = *population.balls[from];
    const ofVec3f start = ball.getPosition();
    linkTargets_.clear();
    for (const int ref : ball.links) {
        const auto [first, last] =
            std::equal_range(ballsByRef_.begin(), ballsByRef_.end(), std::make_pair(ref, std::size_t{0}),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto it = first; it != last; ++it) {
            if (it->second >= from) linkTargets_.push_back(it->second);
        }
    }
    std::sort(linkTargets_.begin(), linkTargets_.end());
    for (const std::size_t j : linkTargets_) {
        ofSetColor(linkColor);
        if (settings.curvedLinks) {
            drawCurvedLink(start, population.balls[j]->getPosition());
        } else {
            ofLine(start, population.balls[j]->getPosition());
        }
    }
}

// An S through the midpoint: the first half bows to the left of the link, the second to the right.
void testApp::drawCurvedLink(const ofVec3f& from, const ofVec3f& to) {
    linkCurveRandom = ofRandom(settings.linkCurve);
    const float r = linkCurveRandom;
    const float a = settings.linkAmpl;
    const ofVec3f d = to - from;
    const ofVec3f normal(d.y, -d.x, 0);
    const ofVec3f middle = from + 0.5f * d;
    const ofVec3f control1 = from + r * d + a * normal;
    const ofVec3f control2 = from + (1 - r) * d - a * normal;
    curvedLinkStrip_.clear();
    curvedLinkStrip_.quadBezierTo(from, control1, middle, 20);
    curvedLinkStrip_.quadBezierTo(middle, control2, to, 20);
    curvedLinkStrip_.draw();
}
