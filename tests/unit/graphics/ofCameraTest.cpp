/*
 * Checks the camera by projecting points of the scene to window pixels and comparing them with
 * where they should show. The default view is the reference: it maps the plane z = 0 to the window
 * one unit to a pixel, with y running down. The other tests move, turn or reset a camera and
 * measure it against that mapping, so their numbers hold only for a 1024x768 window.
 */
#include "app/ofAppRunner.h"
#include "graphics/ofCamera.h"
#include "graphics/ofGraphics.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Where `point` shows in window pixels, from the top-left corner.
glm::vec2 pixelOf(const ofCamera& camera, const ofVec3f& point) {
    const ofRectangle viewport = ofGetCurrentViewport();
    // Projects by hand as the GPU would: dividing by w gives coordinates from -1 to 1, where the
    // perspective shrinking takes effect.
    const glm::vec4 clip = camera.getModelViewProjection(viewport) * glm::vec4(glm::vec3(point), 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    // Normalized y points up while window y points down, hence 1 - y: y = 1 is the top row, 0, and
    // y = -1 the full height.
    return {(ndc.x + 1.0f) * 0.5f * viewport.width, (1.0f - ndc.y) * 0.5f * viewport.height};
}

void expectPixel(const ofCamera& camera, const ofVec3f& point, glm::vec2 expected) {
    const glm::vec2 pixel = pixelOf(camera, point);
    EXPECT_NEAR(pixel.x, expected.x, 0.01f) << point;
    EXPECT_NEAR(pixel.y, expected.y, 0.01f) << point;
}

TEST(ofCameraTest, DefaultViewShowsThePlaneZeroAtPixelScaleWithYDown) {
    ASSERT_EQ(ofGetWidth(), 1024);
    ASSERT_EQ(ofGetHeight(), 768);
    ofCamera camera;
    // Half the window height, 384, fills half of a 60 degree field of view, so the camera stands
    // 384 / tan(30°), about 665.1 units, in front of the plane.
    const float distance = 384.0f / std::tan(glm::radians(30.0f));
    EXPECT_NEAR(glm::distance(glm::vec3(camera.getPosition()), glm::vec3(512, 384, distance)), 0.0f, 1e-3f);
    for (const glm::vec2 p : {glm::vec2(0, 0), glm::vec2(1024, 768), glm::vec2(100, 700), glm::vec2(900, 20)}) {
        expectPixel(camera, ofVec3f(p.x, p.y, 0), p);
    }
}

TEST(ofCameraTest, LargerZIsCloserAndBigger) {
    ofCamera camera;
    // The point lies 100 units right of the centre. At z = -100 that shrinks to about 100 * 665.1
    // / 765.1 = 87 pixels, at z = 100 it grows to about 118.
    const glm::vec2 far = pixelOf(camera, ofVec3f(612, 384, -100));
    const glm::vec2 near = pixelOf(camera, ofVec3f(612, 384, 100));
    EXPECT_LT(far.x, 612.0f);
    EXPECT_GT(near.x, 612.0f);
    const glm::vec4 clip = camera.getModelViewProjection(ofGetCurrentViewport()) * glm::vec4(512, 384, 0, 1);
    EXPECT_GT(clip.z / clip.w, -1.0f) << "the window plane is inside the near plane";
    EXPECT_LT(clip.z / clip.w, 1.0f) << "and inside the far plane";
}

TEST(ofCameraTest, SetupPerspectiveRestoresTheDefaultView) {
    ofCamera camera;
    // The camera is first moved and turned, so that the setup call has both a position and an
    // orientation to undo.
    camera.move(ofVec3f(40, -30, 200));
    camera.lookAt(ofVec3f(0, 0, 0), ofVec3f(0, 1, 0));
    camera.setupPerspective(true, 60, 0, 0, glm::vec2(0, 0));
    const ofCamera fresh;
    const ofRectangle viewport = ofGetCurrentViewport();
    const glm::mat4 a = camera.getModelViewProjection(viewport), b = fresh.getModelViewProjection(viewport);
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) EXPECT_NEAR(a[column][row], b[column][row], 1e-5f);
    }
}

TEST(ofCameraTest, MoveTranslatesWithoutTurning) {
    ofCamera camera;
    const ofVec3f start = camera.getPosition();
    camera.move(ofVec3f(100, 50, 0));
    camera.move(ofVec3f(10, 0, 0));
    EXPECT_EQ(camera.getPosition(), start + ofVec3f(110, 50, 0));
    // The camera has shifted by (110, 50), so this point shows where (100, 100) did before.
    expectPixel(camera, ofVec3f(210, 150, 0), glm::vec2(100, 100));
}

TEST(ofCameraTest, LookAtTurnsWithoutMovingAndKeepsTheUpSideUp) {
    ofCamera camera;
    const ofVec3f start = camera.getPosition();
    const ofVec3f target(200, 300, 200);
    camera.lookAt(target, ofVec3f(0, 1, 0));
    EXPECT_EQ(camera.getPosition(), start);
    // Whatever is looked at lands in the middle of the window.
    expectPixel(camera, target, glm::vec2(512, 384));
    EXPECT_GT(pixelOf(camera, target + ofVec3f(0, 10, 0)).y, 384.0f) << "y still runs down the screen";
    EXPECT_GT(pixelOf(camera, target + ofVec3f(10, 0, 0)).x, 512.0f) << "x still runs right";
}

TEST(ofCameraTest, DegenerateLookAtKeepsTheOrientation) {
    ofCamera camera;
    // Neither call defines a view: the first target is the camera's own position, and the second
    // lies straight along z, parallel to the up vector given.
    camera.lookAt(camera.getPosition(), ofVec3f(0, 1, 0));
    camera.lookAt(ofVec3f(512, 384, 0), ofVec3f(0, 0, 1));
    expectPixel(camera, ofVec3f(100, 700, 0), glm::vec2(100, 700));
}

}  // namespace
