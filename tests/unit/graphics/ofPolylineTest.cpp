#include "graphics/ofPolyline.h"
#include "graphics/ofRenderer.h"

#include <gtest/gtest.h>

namespace {

const ofVec3f a(100, 100, 0), control(100, 0, 0), b(200, 100, 0);

ofVec3f bezier(float t) { return (1 - t) * (1 - t) * a + 2 * t * (1 - t) * control + t * t * b; }

TEST(ofPolylineTest, QuadBezierToAppendsTheCurveAtEvenSteps) {
    ofPolyline line;
    line.quadBezierTo(a, control, b, 20);
    ASSERT_EQ(line.size(), 21u);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const ofVec3f expected = bezier(static_cast<float>(i) / 20.0f);
        EXPECT_NEAR(line.getVertices()[i].x, expected.x, 1e-3f) << "point " << i;
        EXPECT_NEAR(line.getVertices()[i].y, expected.y, 1e-3f) << "point " << i;
    }
    EXPECT_NEAR(line.getVertices()[10].x, 125.0f, 1e-4f);
    EXPECT_NEAR(line.getVertices()[10].y, 50.0f, 1e-4f);
    EXPECT_EQ(line.getVertices().front(), a);
    EXPECT_EQ(line.getVertices().back(), b);
}

TEST(ofPolylineTest, QuadBezierToAppendsResolutionPlusOnePoints) {
    struct Case {
        int resolution;
        std::size_t points;
    };
    for (const Case& c : {Case{20, 21}, Case{1, 2}, Case{0, 1}, Case{-1, 0}}) {
        ofPolyline line;
        line.quadBezierTo(a, control, b, c.resolution);
        EXPECT_EQ(line.size(), c.points) << "resolution " << c.resolution;
    }
}

TEST(ofPolylineTest, TwoArcsKeepTheirSharedPointTwice) {
    const ofVec3f end(300, 100, 0), control2(300, 200, 0);
    ofPolyline line;
    line.quadBezierTo(a, control, b, 20);
    line.quadBezierTo(b, control2, end, 20);
    ASSERT_EQ(line.size(), 42u);
    EXPECT_EQ(line.getVertices()[20], b);
    EXPECT_EQ(line.getVertices()[21], b);
    EXPECT_NEAR(line.getVertices()[31].x, 275.0f, 1e-3f);
    EXPECT_NEAR(line.getVertices()[31].y, 150.0f, 1e-3f);
}

// A curved link's two arcs drawn as one strip: the renderer is handed the very points, in one draw call.
TEST(ofPolylineTest, DrawHandsTheStripToTheRendererInOneDrawCall) {
    ofRendererFinishFrame();
    ofPolyline line;
    line.quadBezierTo(a, control, b, 20);
    line.quadBezierTo(b, control, a, 20);
    ofDrawLog log;
    ofLogDrawing(&log);
    line.draw();
    ofLogDrawing(nullptr);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, ofDrawnShape::Kind::Strip);
    EXPECT_EQ(log[0].points, std::vector<glm::vec3>(line.getVertices().begin(), line.getVertices().end()));
    ofRendererFinishFrame();
    EXPECT_EQ(ofGetLastFrameStats().drawCalls, 1);
    EXPECT_GT(ofGetLastFrameStats().vertices, 0u);
    EXPECT_LE(ofGetLastFrameStats().vertices, 4u * 41) << "at most one quad per segment";
}

TEST(ofPolylineTest, DrawOfFewerThanTwoPointsEmitsNothing) {
    ofRendererFinishFrame();
    ofPolyline line;
    line.draw();
    line.addVertex(a);
    line.draw();
    EXPECT_TRUE(ofRenderer::get().batch().empty());
}

}  // namespace
