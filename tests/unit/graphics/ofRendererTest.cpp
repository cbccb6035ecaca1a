/*
 * Checks how drawing calls turn into batched primitives and draw calls, using only the renderer's
 * counters and its batch. Drawing appends to the batch, a flush counts a non-empty batch as one
 * draw call and clears it, and finishing the frame publishes the totals as the last frame's
 * statistics. Tests therefore finish a frame before they read the statistics, but read the batch
 * before finishing, while it still holds the primitives. Renderer, colour and bound image are
 * global, so the fixture resets them before each test.
 */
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
        // With a context the flushes would really draw, so the tests refuse to run in that state.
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
            // Ring n spans the radii 10n - 2 to 10n + 2: 8 to 12, 18 to 22 and 28 to 32.
            path.circle(ofVec3f(x, y, 0), 10.0f * ring - 2);
            path.draw();
        }
        ofSetColor(255, 255, 255);
        for (int link = 0; link < links; ++link) ofLine(ofVec3f(x, y, 0), ofVec3f(x + 50, y + link + 1, 0));
    }

    // Refers to the live batch, which is emptied when the frame is finished.
    const std::vector<ofPrimitive>& batched() const { return ofRenderer::get().batch().primitives(); }

    // Vertices of one short line, whatever the batch's encoding of it.
    static std::size_t verticesOfALine() {
        // The first finish puts whatever was pending into a frame of its own, so that the second
        // one counts the line alone. Callers compare against multiples of the result and start
        // with an empty frame.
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
    // Each ball switches between textured and plain shapes and between colours; neither may split
    // the batch.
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
    // Nothing was drawn since the flush before, so this one must not be counted.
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
    // The lines before, within and after the camera use separate projections, hence three calls,
    // with 1 + 10 + 1 = 12 lines.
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
    // The first frame grows the storage to its full size. The second is left unfinished, so that
    // the addresses and capacity are taken from a filled batch and can be compared after an
    // identical third one.
    frame();
    ofRendererFinishFrame();
    frame();
    const ofDrawBatch& batch = ofRenderer::get().batch();
    const ofPrimitive* primitives = batch.primitives().data();
    const std::uint32_t* quads = batch.quads().data();
    const std::size_t capacity = batch.quads().capacity();
    ofRendererFinishFrame();
    frame();
    EXPECT_EQ(batch.primitives().data(), primitives);
    EXPECT_EQ(batch.quads().data(), quads);
    EXPECT_EQ(batch.quads().capacity(), capacity);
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
    // Four different values, so that a swapped channel would change the packed colour.
    ofSetColor(10, 20, 30, 40);
    image.bind();
    plane.draw();
    image.unbind();
    plane.draw();

    const auto& p = batched();
    ASSERT_EQ(p.size(), 2u);
    // A plane is stored as its centre and image layer in `a`, half its sizes and the packed colour
    // in `b`, and the texture rectangle in `c`. The coordinates 64 by 32 are divided by the
    // image's size and become 1 by 1.
    EXPECT_EQ(glm::vec3(p[0].a), glm::vec3(100, 200, 5));
    EXPECT_EQ(glm::vec2(p[0].b), glm::vec2(20, 10)) << "half the sizes";
    EXPECT_EQ(p[0].c, glm::vec4(0, 0, 1, 1)) << "the whole image, whatever its size";
    EXPECT_GE(p[0].a.w, 1.0f);
    const std::uint8_t tint[4] = {10, 20, 30, 40};
    EXPECT_EQ(p[0].b.w, ofPrimitive::colorWord(tint));
    // Layer 0 is the plain white one; the loaded image above sits at layer 1 or higher.
    EXPECT_EQ(p[1].a.w, 0.0f) << "after unbind the plane shows the plain colour";
}

TEST_F(ofRendererTest, EmptyImageAndFinishedFrameBindTheWhiteLayer) {
    const std::string path = folder_.file("solid.png");
    ASSERT_TRUE(writeSolidPng(path, 4, 4, {0, 0, 255, 255}));
    ofImage loaded, failed;
    ASSERT_TRUE(loaded.loadImage(path));
    // Keeps the message of the expected load failure out of the test log.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(failed.loadImage(folder_.file("absent.png")));
    testing::internal::GetCapturedStderr();

    ofPlanePrimitive plane;
    plane.set(10, 10);
    plane.mapTexCoords(0, 0, 4, 4);
    failed.bind();
    plane.draw();
    EXPECT_EQ(batched().at(0).a.w, 0.0f) << "an empty image draws untextured";

    // The image is deliberately never unbound, so only finishing the frame can take the binding
    // away.
    loaded.bind();
    ofRendererFinishFrame();
    plane.draw();
    EXPECT_EQ(batched().at(0).a.w, 0.0f) << "a new frame starts with no image bound";
}

}  // namespace
