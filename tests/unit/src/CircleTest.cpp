/*
 * Checks how a circle turns a radius and a width into the outer and inner radii of its drawn ring.
 * The constructor and update round differently and treat depth differently, so each is tested
 * apart; brightness is stored first and reaches the ring's colour only through update.
 */
#include "Circle.h"

#include <gtest/gtest.h>

namespace {
std::vector<float> radii(const Circle& circle) { return circle.getRing().getRadii(); }
}  // namespace

TEST(Circle, BuildsAtDepthOneWithTheHalvedWidthAsGiven) {
    const Circle ring(30, 5, ofVec3f(100, 200, 40));
    // The outer radius comes first: 30 + 2.5, then 30 - 2.5.
    EXPECT_EQ(radii(ring), (std::vector<float>{32.5f, 27.5f}));
    // The given depth of 40 is replaced by 1 here, whereas update keeps the depth it is given.
    EXPECT_EQ(ring.getRing().getCenter(), ofVec3f(100, 200, 1));
    EXPECT_EQ(ring.width, 5);
    EXPECT_EQ(ring.getRing().getFillColor(), ofColor(255, 255, 255, 255));
    EXPECT_EQ(ring.getRing().getCircleResolution(), 100);
}

TEST(Circle, UpdateUsesTheIntegerHalfWidthAtTheFullCentre) {
    struct Case {
        float width;
        int radius;
        std::vector<float> expected;
    };
    // Width 5 halves to 2 as an integer, giving 32 and 28. With width 10 and radius 3 the inner
    // radius is 3 - 5 = -2, read back as 2.
    const Case cases[] = {
        {5, 30, {32, 28}},
        {5.9f, 30, {32, 28}},  // width truncated first
        {10, 3, {8, 2}},       // negative inner radius stands for its absolute size
        {1, 30, {30, 30}},     // half-width 0: the circles coincide
        {6, 0, {3, 3}},
    };
    for (const Case& c : cases) {
        Circle ring(30, 5, ofVec3f());
        ring.update(ofVec3f(10, 20, 7), c.width, c.radius);
        EXPECT_EQ(radii(ring), c.expected) << c.width << " " << c.radius;
        EXPECT_EQ(ring.getRing().getCenter(), ofVec3f(10, 20, 7));
    }
}

TEST(Circle, BrightnessShowsFromTheNextUpdate) {
    Circle ring(30, 5, ofVec3f());
    ::testing::internal::CaptureStdout();
    ring.setBrightness(0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "brightness dans cercle0\n");
    EXPECT_EQ(ring.getRing().getFillColor(), ofColor(255, 255, 255, 255));
    ring.update(ofVec3f(), 5, 30);
    EXPECT_EQ(ring.getRing().getFillColor(), ofColor(0, 0, 0, 255));
}
