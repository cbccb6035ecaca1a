/*
 * Checks the numeric helpers: range mapping, seeded random numbers, noise, byte-scaled HSB colours
 * and the text form and distance of vectors. Most expected values can be worked out by hand;
 * random numbers and noise are sampled many times and held to their bounds.
 */
#include "math/ofColor.h"
#include "math/ofMath.h"
#include "base/ofUtils.h"
#include "math/ofVec3f.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ofMap, MapsLinearlyWithoutClampingAndExtrapolates) {
    struct Case {
        float value, inMin, inMax, outMin, outMax, expected;
    };
    // Halfway through 0..1 mapped to 0.9..1 gives 0.9 + 0.5 * 0.1 = 0.95. In the last row 3 +
    // 1e-8f rounds to 3 as a float, so the input range has no width and dividing by it must be
    // avoided.
    const Case cases[] = {
        {0.5f, 0, 1, 0.9f, 1, 0.95f},   // life speed fader
        {1.5f, 0, 1, 0.9f, 1, 1.05f},   // beyond the fader: extrapolated
        {-1, 0, 1, 0, 200, -200},       // below: extrapolated
        {0, 0, 1, 2, 20, 2},            // ring width starts at 2
        {0.9f, 0.9f, 1, 0, 1, 0},       // inverse of the life speed fader
        {7, 0, 0, 0, 1, 0},             // narrow input range gives outMin
        {7, 3, 3 + 1e-8f, 5, 9, 5},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ofMap(c.value, c.inMin, c.inMax, c.outMin, c.outMax, false), c.expected, 1e-5f)
            << c.value << " in " << c.inMin << ".." << c.inMax;
    }
    EXPECT_FLOAT_EQ(ofMap(1.5f, 0, 1, 0, 10, true), 10);
    // The output range runs downwards here; an input below the range still clamps to outMin, which
    // is 10.
    EXPECT_FLOAT_EQ(ofMap(-1, 0, 1, 10, 0, true), 10);
}

TEST(ofRandom, StaysInItsHalfOpenRangeAndRepeatsWithASeed) {
    ofSeedRandom(7);
    float first[5];
    for (float& value : first) value = ofRandom(10, 50);
    ofSeedRandom(7);
    for (const float value : first) EXPECT_EQ(ofRandom(10, 50), value);
    for (int i = 0; i < 10000; ++i) {
        const float value = ofRandom(10, 50);
        EXPECT_GE(value, 10);
        EXPECT_LT(value, 50);
        const float unit = ofRandom(1);
        EXPECT_GE(unit, 0);
        EXPECT_LT(unit, 1);
    }
    // Equal bounds leave the half-open range empty, and the bound itself is returned.
    EXPECT_EQ(ofRandom(400, 400), 400);
    EXPECT_EQ(ofRandom(0), 0);
}

TEST(ofNoise, StaysWithinZeroAndOneAndIsSmooth) {
    for (float x = -100; x < 100; x += 0.01f) {
        const float value = ofNoise(x);
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 1);
        // A step of 0.001 may change the value by less than 0.01, which rules out jumps between
        // neighbouring inputs.
        EXPECT_LT(std::fabs(ofNoise(x + 0.001f) - value), 0.01f);
    }
}

TEST(ofColor, HsbOnTheByteScale) {
    ofColor white;
    white.setHsb(255, 0, 255, 255);
    EXPECT_EQ(white, ofColor(255, 255, 255, 255));

    ofColor grey = white;
    grey.setBrightness(100);
    EXPECT_EQ(grey, ofColor(100, 100, 100, 255));

    ofColor red;
    red.setHsb(0, 255, 255, 255);
    EXPECT_EQ(red, ofColor(255, 0, 0, 255));

    ofColor voice;  // hue 42 of 255 is about 59 degrees: a yellow
    voice.setHsb(42, 150, 255, 255);
    EXPECT_EQ(voice.r, 255);
    EXPECT_GT(voice.g, 240);
    // The lowest channel is 255 * (1 - 150 / 255) = 105.
    EXPECT_EQ(voice.b, 105);
    EXPECT_NEAR(voice.getHue(), 42, 1);
    EXPECT_NEAR(voice.getSaturation(), 150, 1);

    ofColor dimmed = voice;
    dimmed.setBrightness(128);
    // Darker channels have fewer byte steps, so hue and saturation come back less exactly than at
    // full brightness.
    EXPECT_NEAR(dimmed.getHue(), 42, 1.5);
    EXPECT_NEAR(dimmed.getSaturation(), 150, 2);
    EXPECT_EQ(dimmed.getBrightness(), 128);
}

TEST(ofVec3f, StreamsAsCommaSeparatedAndMeasuresDistance) {
    EXPECT_EQ(ofToString(ofVec3f(0.5f, 0.25f, 0)), "0.5, 0.25, 0");
    // The square root of 9 + 16 + 144 is 13.
    EXPECT_FLOAT_EQ(ofVec3f(0, 0, 0).distance(ofVec3f(3, 4, 12)), 13);
    EXPECT_EQ(ofToString(true), "1");
    EXPECT_EQ(ofToString(0.95f), "0.95");
}
