#include "GraphicsTestSupport.h"

#include "graphics/ofCamera.h"
#include "graphics/ofGraphics.h"
#include "graphics/ofImage.h"
#include "graphics/ofPath.h"
#include "graphics/ofPlanePrimitive.h"
#include "graphics/ofPolyline.h"
#include "graphics/ofRenderer.h"

#include <gtest/gtest.h>

namespace {

// These run without a GL context: flushes count and clear, which is what the frame's shape is about.
class ofRendererTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(ofRendererIsReady());
        ofRendererFinishFrame();
        ofSetColor(255, 255, 255);
    }

    // One ball as the program draws it: its square, its rings, then its links.
    void drawBall(const ofImage& image, float x, float y, int links) {
        image.bind();
        ofSetColor(200, 100, 50);
        ofPlanePrimitive plane;
        plane.set(40, 40);
        plane.setPosition(x, y, 0);
        plane.mapTexCoords(0, 0, image.getWidth(), image.getHeight());
        plane.draw();
        image.unbind();
        for (int ring = 1; ring <= 3; ++ring) {
            ofPath path;
            path.circle(ofVec3f(x, y, 0), 10.0f * ring + 2);
            path.circle(ofVec3f(x, y, 0), 10.0f * ring - 2);
            path.draw();
        }
        ofSetColor(255, 255, 255);
        for (int link = 0; link < links; ++link) ofLine(ofVec3f(x, y, 0), ofVec3f(x + 50, y + link + 1, 0));
    }

    const std::vector<ofVertex>& batched() const { return ofRenderer::get().batch().vertices(); }

    // Vertices of one short line, whatever the batch's encoding of it.
    static std::size_t verticesOfALine() {
        ofRendererFinishFrame();
        ofLine(ofVec3f(0, 0), ofVec3f(10, 10));
        ofRendererFinishFrame();
        return ofGetLastFrameStats().vertices;
    }

    ScratchFolder folder_;
};

TEST_F(ofRendererTest, AFrameOfManyBallsIsOneDrawCall) {
    const std::string path = folder_.file("ball.png");
    ASSERT_TRUE(writeSolidPng(path, 8, 8, {255, 255, 255, 255}));
    ofImage image;
    ASSERT_TRUE(image.loadImage(path));
    ofBackground(0, 255);
    for (int i = 0; i < 100; ++i) drawBall(image, 10.0f * i, 300, 2);
    ofRendererFinishFrame();
    EXPECT_EQ(ofGetLastFrameStats().drawCalls, 1);
    EXPECT_GT(ofGetLastFrameStats().vertices, 0u);
}

TEST_F(ofRendererTest, CountersDescribeTheLastFinishedFrameOnly) {
    const std::size_t line = verticesOfALine();
    ASSERT_GT(line, 0u);
    ofRendererFinishFrame();
    EXPECT_EQ(ofGetLastFrameStats().drawCalls, 0) << "an empty frame draws nothing";
    EXPECT_EQ(ofGetLastFrameStats().vertices, 0u);

    ofLine(ofVec3f(0, 0), ofVec3f(10, 10));
    ofFlushDrawing();
    ofLine(ofVec3f(0, 0), ofVec3f(10, 10));
    ofFlushDrawing();
    ofFlushDrawing();
    EXPECT_EQ(ofGetLastFrameStats().drawCalls, 0) << "the frame is not finished yet";
    ofRendererFinishFrame();
    EXPECT_EQ(ofGetLastFrameStats().drawCalls, 2) << "an empty flush is no draw call";
    EXPECT_EQ(ofGetLastFrameStats().vertices, 2 * line);
}

TEST_F(ofRendererTest, EachProjectionIsOneDrawCall) {
    const std::size_t line = verticesOfALine();
    ofCamera camera;
    ofLine(ofVec3f(0, 0), ofVec3f(10, 10));
    camera.begin(ofGetCurrentViewport());
    for (int i = 0; i < 10; ++i) ofLine(ofVec3f(0, 0), ofVec3f(10, float(i)));
    camera.end();
    ofLine(ofVec3f(0, 0), ofVec3f(10, 10));
    ofRendererFinishFrame();
    EXPECT_EQ(ofGetLastFrameStats().drawCalls, 3);
    EXPECT_EQ(ofGetLastFrameStats().vertices, 12 * line);

    camera.begin(ofGetCurrentViewport());
    ofLine(ofVec3f(0, 0), ofVec3f(10, 10));
    camera.end();
    ofRendererFinishFrame();
    EXPECT_EQ(ofGetLastFrameStats().drawCalls, 1) << "empty stretches around the camera add no draw call";
}

TEST_F(ofRendererTest, BackgroundDropsWhatCameBeforeIt) {
    const std::size_t line = verticesOfALine();
    for (int i = 0; i < 10; ++i) ofLine(ofVec3f(0, 0), ofVec3f(10, float(i)));
    ofBackground(0, 255);
    ofLine(ofVec3f(0, 0), ofVec3f(10, 10));
    ofRendererFinishFrame();
    EXPECT_EQ(ofGetLastFrameStats().drawCalls, 1);
    EXPECT_EQ(ofGetLastFrameStats().vertices, line);
}

TEST_F(ofRendererTest, AWarmFrameReusesTheBatchStorage) {
    const auto frame = [this] {
        ofImage none;
        for (int i = 0; i < 50; ++i) drawBall(none, 10.0f * i, 300, 8);
    };
    frame();
    ofRendererFinishFrame();
    frame();
    const ofVertex* storage = batched().data();
    const std::size_t capacity = batched().capacity();
    ofRendererFinishFrame();
    frame();
    EXPECT_EQ(batched().data(), storage);
    EXPECT_EQ(batched().capacity(), capacity);
}

TEST_F(ofRendererTest, PlaneMapsImagePixelsOntoItsLayer) {
    const std::string path = folder_.file("wide.png");
    ASSERT_TRUE(writeSolidPng(path, 64, 32, {255, 0, 0, 255}));
    ofImage image;
    ASSERT_TRUE(image.loadImage(path));
    ofPlanePrimitive plane;
    plane.mapTexCoords(0, 0, 64, 32);
    plane.set(40, 20);
    plane.setPosition(100, 200, 5);
    ofSetColor(10, 20, 30, 40);
    image.bind();
    plane.draw();
    image.unbind();
    plane.draw();

    const auto& v = batched();
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[0].position, glm::vec3(80, 190, 5)) << "the first corner is the top-left one";
    EXPECT_EQ(v[3].position, glm::vec3(120, 210, 5));
    EXPECT_EQ(v[0].texcoord, glm::vec2(0, 0));
    EXPECT_EQ(v[1].texcoord, glm::vec2(1, 0));
    EXPECT_EQ(v[2].texcoord, glm::vec2(0, 1));
    EXPECT_EQ(v[3].texcoord, glm::vec2(1, 1));
    EXPECT_GE(v[0].layer, 1.0f);
    EXPECT_EQ((ofColor(v[0].color[0], v[0].color[1], v[0].color[2], v[0].color[3])), ofColor(10, 20, 30, 40));
    EXPECT_EQ(v[4].layer, 0.0f) << "after unbind the plane shows the plain colour";
}

TEST_F(ofRendererTest, EmptyImageAndFinishedFrameBindTheWhiteLayer) {
    const std::string path = folder_.file("solid.png");
    ASSERT_TRUE(writeSolidPng(path, 4, 4, {0, 0, 255, 255}));
    ofImage loaded, failed;
    ASSERT_TRUE(loaded.loadImage(path));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(failed.loadImage(folder_.file("absent.png")));
    testing::internal::GetCapturedStderr();

    ofPlanePrimitive plane;
    plane.set(10, 10);
    plane.mapTexCoords(0, 0, 4, 4);
    failed.bind();
    plane.draw();
    EXPECT_EQ(batched().at(0).layer, 0.0f) << "an empty image draws untextured";

    loaded.bind();
    ofRendererFinishFrame();
    plane.draw();
    EXPECT_EQ(batched().at(0).layer, 0.0f) << "a new frame starts with no image bound";
}

}  // namespace
