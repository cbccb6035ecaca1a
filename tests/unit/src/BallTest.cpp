/*
 * Checks a ball's life from construction to death by setting its position or radius, running
 * frames with update and reading the public fields back. Most tests build through makeBall, whose
 * defaults switch off noise, shrinking and rings, so that one effect can be tested alone.
 * Construction prints a line, so tests that compare printed text must start capturing at the right
 * moment.
 */
#include "Ball.h"

#include "math/ofMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A ball with a fixed radius band, no image, and the given motion settings.
Ball makeBall(float x, float y, float z, float minRadius, float maxRadius, float lifeSpeed = 1, int noise = 0,
              int rings = 0, int ringWidth = 0, int spacing = 0, int voice = 3) {
    // The constructor takes the maximum radius before the minimum, the reverse of this helper's
    // order. The casts drop fractions, so a test that needs a position such as -0.5 has to write
    // the position field afterwards.
    return Ball(7, static_cast<int>(x), static_cast<int>(y), static_cast<int>(z), voice, "", noise, lifeSpeed, rings,
                ringWidth, spacing, maxRadius, minRadius, 255);
}

}  // namespace

TEST(Ball, ConstructionPrintsOneLineFinishedAtTheEnd) {
    ::testing::internal::CaptureStdout();
    Ball ball(7, 512, 300, 0, 3, "", 0, 1, 2, 4, 10, 50, 10, 255);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "newBall 7 : [512,300,0] synth :3\n");
    // The starting radius is drawn from a half-open band, so 10 can occur and 50 cannot.
    EXPECT_GE(ball.getRadius(), 10);
    EXPECT_LT(ball.getRadius(), 50);
    EXPECT_EQ(ball.getPosition(), ofVec3f(512, 300, 0));
}

TEST(Ball, VoiceGivesHueAndSaturation) {
    const float hueOfVoice[10] = {5, 10, 22, 28, 32, 34, 37, 39, 42, 44};
    // The range runs past both ends of the known voices 0 to 9. Unknown voices share hue 42 with
    // voice 8, so only the saturation of 0 tells them apart.
    for (int voice = -1; voice <= 101; ++voice) {
        const Ball ball = makeBall(0, 0, 0, 10, 10, 1, 0, 0, 0, 0, voice);
        const bool known = voice >= 0 && voice <= 9;
        EXPECT_EQ(ball.hue, known ? hueOfVoice[voice] : 42) << voice;
        EXPECT_EQ(ball.saturation, known ? 150 : 0) << voice;
    }
    const Ball permanent = makeBall(0, 0, 0, 400, 400, 1, 0, 0, 0, 0, 100);
    // Voice 100 has saturation 0, which at brightness 255 comes out as plain white.
    EXPECT_EQ(permanent.color, ofColor(255, 255, 255, 255));
}

TEST(Ball, LivesOnItsBoundsAndDiesPastThem) {
    Ball shrinking = makeBall(100, 100, 0, 10, 50, 0.5f);
    // Each update multiplies the radius by the life speed: 20 becomes 10, which is still on the
    // lower bound, then 5 falls below it and the ball dies with radius 0. Halving is exact in
    // floating point, so the equality checks hold.
    shrinking.setRadius(20);
    shrinking.update();
    EXPECT_FALSE(shrinking.checkIfDead());
    EXPECT_EQ(shrinking.getRadius(), 10);
    shrinking.update();
    EXPECT_TRUE(shrinking.checkIfDead());
    EXPECT_EQ(shrinking.getRadius(), 0);

    // The stage edges 0, 1024 and 768 are themselves inside, and depth has no bound in either
    // direction.
    const ofVec3f onBounds[] = {{0, 10, 0}, {1024, 10, 0}, {10, 0, 0}, {10, 768, 0}, {10, 10, -5000}, {5, 5, 9e9f}};
    for (const ofVec3f& position : onBounds) {
        // Equal minimum and maximum fix the radius at 20, and life speed 1 keeps it there, so only
        // the position can kill the ball.
        Ball ball = makeBall(0, 0, 0, 20, 20);
        ball.position = position;
        ball.update();
        EXPECT_FALSE(ball.checkIfDead()) << position;
    }
    const ofVec3f outside[] = {{-0.5f, 10, 0}, {1024.5f, 10, 0}, {10, -0.5f, 0}, {10, 768.5f, 0}};
    for (const ofVec3f& position : outside) {
        Ball ball = makeBall(0, 0, 0, 20, 20);
        ball.position = position;
        ball.update();
        EXPECT_TRUE(ball.checkIfDead()) << position;
    }
}

TEST(Ball, StillWithoutNoiseAndAtLifeSpeedOne) {
    Ball ball = makeBall(300, 200, 5, 10, 50);
    const float radius = ball.getRadius();
    for (int frame = 0; frame < 100; ++frame) ball.update();
    EXPECT_EQ(ball.getPosition(), ofVec3f(300, 200, 5));
    EXPECT_EQ(ball.getRadius(), radius);
    EXPECT_FALSE(ball.checkIfDead());
}

TEST(Ball, NoiseWalkChangesVelocityByAtMostHalfTheFactorPerFrame) {
    ofSeedRandom(3);
    Ball ball = makeBall(512, 384, 0, 10, 50, 1, 200);
    // The walk may carry the ball off the stage, so the loop ends once it is dead.
    for (int frame = 0; frame < 200 && !ball.checkIfDead(); ++frame) {
        const ofVec3f before = ball.velocity;
        ball.update();
        // A noise of 200 allows a change of 1 on each axis per frame; the small extra absorbs
        // float rounding.
        for (int axis = 0; axis < 3; ++axis) EXPECT_LE(std::fabs(ball.velocity[axis] - before[axis]), 1.0f + 1e-6f);
    }
    // Without this, a ball that never moved would pass the bound above.
    EXPECT_NE(ball.velocity, ofVec3f());
}

TEST(Ball, SetRadiusOutsideTheBandOnlyMarksDead) {
    Ball ball = makeBall(0, 0, 0, 400, 400);
    EXPECT_EQ(ball.getRadius(), 400);
    // The band is exactly 400 to 400, so 401 is refused: the ball is marked dead but keeps its old
    // radius, unlike a death in update, which sets it to 0.
    ball.setRadius(401);
    EXPECT_TRUE(ball.checkIfDead());
    EXPECT_EQ(ball.getRadius(), 400);
}

TEST(Ball, FadeOutEmptiesTheBall) {
    Ball ball = makeBall(100, 100, 0, 10, 50, 1, 0, 3, 4, 10);
    ball.addLink(1);
    ball.fadeOut();
    EXPECT_EQ(ball.getRadius(), 0);
    EXPECT_TRUE(ball.checkIfDead());
    EXPECT_FALSE(ball.checkLink(1));
    EXPECT_TRUE(ball.circles.empty());
    EXPECT_EQ(ball.nbCircles, 0);
}

TEST(Ball, LinksKeepEachNumberOnce) {
    Ball ball = makeBall(0, 0, 0, 10, 10);
    ball.addLink(4);
    ball.addLink(4);
    ball.addLink(5);
    // One removal is enough although 4 was added twice, and removing the absent 99 below changes
    // nothing.
    ball.removeLink(4);
    EXPECT_FALSE(ball.checkLink(4));
    EXPECT_TRUE(ball.checkLink(5));
    ball.removeLink(99);
    EXPECT_TRUE(ball.checkLink(5));
    EXPECT_EQ(ball.links.size(), 1u);
}

TEST(Ball, RingsStartAtThirtyAndFollowTheBall) {
    Ball ball = makeBall(100, 100, 0, 20, 20, 1, 0, 3, 4, 10);
    ASSERT_EQ(ball.circles.size(), 3u);
    EXPECT_EQ(ball.circles[0]->radius, 30);
    EXPECT_EQ(ball.circles[1]->radius, 40);
    EXPECT_EQ(ball.circles[2]->radius, 50);
    // Rings are built from a fixed radius of 30 outwards, one spacing of 10 apart; the first
    // update replaces those radii, bringing the first ring to 0 and the third to 20.
    ball.update();
    EXPECT_EQ(ball.circles[0]->radius, 0);
    EXPECT_EQ(ball.circles[2]->radius, 20);

    ball.addCircle(0, 5);  // radius field + nbCircles * spacing
    EXPECT_EQ(ball.nbCircles, 4);
    EXPECT_EQ(ball.circles[3]->radius, 20 + 3 * 10);
    EXPECT_EQ(ball.circles[3]->width, 5);
}

TEST(Ball, CircleBrightnessLinesOnlyForRings) {
    Ball ringless = makeBall(0, 0, 0, 10, 10);
    ::testing::internal::CaptureStdout();
    ringless.setCircleBrightness(7);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    // Built before the capture starts, so its construction line stays out of the compared text.
    // Each of the two rings then accounts for a pair of lines, one from the circle and one from
    // the ball.
    Ball ringed = makeBall(0, 0, 0, 10, 10, 1, 0, 2, 4, 10);
    ::testing::internal::CaptureStdout();
    ringed.setCircleBrightness(7);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "brightness dans cercle7\nbrightness dans balle7\nbrightness dans cercle7\nbrightness dans balle7\n");
}
