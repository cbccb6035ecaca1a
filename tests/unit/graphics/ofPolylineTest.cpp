/*
 * Checks ofPolyline from building to drawing: quadBezierTo appends points along a curve, and draw
 * hands the strip to the renderer, which may use fewer points. The drawing tests read the result
 * from a draw log, from the batch or from the statistics of the last finished frame. Finishing a
 * frame empties the batch and updates those statistics, so it comes before a test draws and again
 * before it reads them.
 */
#include "graphics/ofPolyline.h"
#include "graphics/ofRenderer.h"
#include "StripDistance.h"

#include <gtest/gtest.h>

namespace {

const ofVec3f a(100, 100, 0), control(100, 0, 0), b(200, 100, 0);

// The textbook quadratic Bézier formula, which serves as an independent reference for the appended
// points.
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
    // Point 10 of 20 is t = 0.5, where the weights are 1/4, 1/2 and 1/4: x = 25 + 50 + 50 = 125
    // and y = 25 + 0 + 25 = 50.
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
    // Both ends of the curve count, so n steps give n + 1 points; 0 leaves a single point and -1
    // none.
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
    // The second arc starts at index 21, so 31 is its middle: x = 50 + 150 + 75 = 275, y = 25 +
    // 100 + 25 = 150.
    EXPECT_NEAR(line.getVertices()[31].x, 275.0f, 1e-3f);
    EXPECT_NEAR(line.getVertices()[31].y, 150.0f, 1e-3f);
}

// The S of a curved link from p to q as the program builds it: two arcs of 20 steps through the midpoint.
ofPolyline curvedLink(const ofVec3f& p, const ofVec3f& q, float r, float bend) {
    // The normal is d turned a quarter in the xy plane at the same length, so bend is a share of
    // the link's length. From (100, 100) to (150, 130) with r = 0.1 and bend = 0.5, the first
    // control point is (100 + 5 + 15, 100 + 3 - 25) = (120, 78).
    const ofVec3f d = q - p, normal(d.y, -d.x, 0), middle = p + 0.5f * d;
    ofPolyline line;
    line.quadBezierTo(p, p + r * d + bend * normal, middle, 20);
    // This control point mirrors the first through the midpoint, so the two arcs meet there
    // without a corner.
    line.quadBezierTo(middle, p + (1 - r) * d - bend * normal, q, 20);
    return line;
}

ofDrawLog drawnShapes(const ofPolyline& line) {
    ofDrawLog log;
    // The renderer holds a pointer to this local log, so logging is switched off again before the
    // function returns.
    ofLogDrawing(&log);
    line.draw();
    ofLogDrawing(nullptr);
    return log;
}

// The renderer draws a link with as few straight pieces as keep every drawn point within half a pixel of the
// 42-point strip, and the strip it logs is the one the shader evaluates (the same arcs at the same steps).
TEST(ofPolylineTest, DrawnLinksStayWithinHalfAPixelOfTheirStrip) {
    struct Case {
        const char* name;
        ofVec3f p, q;
        float r, bend;
        std::size_t fewestPoints, mostPoints;
    };
    // The bounds on the points follow from two arcs of 21 points each: 42 means nothing was left
    // out, and 4 means each arc became one straight piece with its two ends. A link of zero length
    // still logs its 4 points.
    const Case cases[] = {
        {"short", {100, 100, 0}, {108, 104, 0}, 0.1f, 0.5f, 4, 8},
        {"stage-sized, the default bend", {100, 100, 0}, {150, 130, 0}, 0.1f, 0.5f, 8, 20},
        {"long, the default bend", {0, 0, 0}, {1000, 700, 0}, 0.1f, 0.5f, 42, 42},
        {"long and nearly straight", {0, 0, 0}, {1000, 700, 0}, 0.25f, 0.0f, 4, 4},
        {"strongly bent", {100, 100, 0}, {160, 100, 0}, 0.05f, -3.0f, 20, 42},
        {"bent across the view axis", {100, 100, 0}, {140, 100, 60}, 0.1f, 0.5f, 4, 42},
        {"zero length", {300, 200, 0}, {300, 200, 0}, 0.1f, 0.5f, 4, 4},
    };
    ofRendererFinishFrame();
    for (const Case& c : cases) {
        const ofPolyline line = curvedLink(c.p, c.q, c.r, c.bend);
        const ofDrawLog log = drawnShapes(line);
        ASSERT_EQ(log.size(), 1u) << c.name;
        EXPECT_EQ(log[0].kind, ofDrawnShape::Kind::Strip);
        const strip_distance::Points exact(line.getVertices().begin(), line.getVertices().end());
        // The bound on the distance alone would pass a strip that was never thinned out, which is
        // why the point counts are checked as well.
        EXPECT_LE(strip_distance::stray(log[0].points, exact), 0.5f) << c.name;
        EXPECT_GE(log[0].points.size(), c.fewestPoints) << c.name;
        EXPECT_LE(log[0].points.size(), c.mostPoints) << c.name;
        EXPECT_EQ(log[0].points.front(), glm::vec3(c.p)) << c.name;
        EXPECT_EQ(log[0].points.back(), glm::vec3(c.q)) << c.name;
    }
    ofRendererFinishFrame();
}

// A camera may bring the stage nearer than a pixel a unit: there the strip is drawn at its full resolution.
TEST(ofPolylineTest, SeenThroughACameraTheStripKeepsAllItsPoints) {
    ofRendererFinishFrame();
    // The same link as the "short" case above, which is drawn with at most 8 points when no view
    // is open.
    const ofPolyline line = curvedLink({100, 100, 0}, {108, 104, 0}, 0.1f, 0.5f);
    ofRenderer::get().beginView(glm::mat4(1.0f), ofRectangle{0, 0, 100, 100});
    const ofDrawLog log = drawnShapes(line);
    ofRenderer::get().endView();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].points, std::vector<glm::vec3>(line.getVertices().begin(), line.getVertices().end()));
    ofRendererFinishFrame();
    // The 42 points have 41 gaps, but the one between the two copies of the midpoint has no length
    // and gets no quad, which leaves 40 quads of 4 vertices.
    EXPECT_EQ(ofGetLastFrameStats().vertices, 4u * 40) << "one quad per step of each arc, the shared midpoint once";
}

TEST(ofPolylineTest, DrawIsOneDrawCallAndJoinsSeparateArcsWithASegment) {
    ofRendererFinishFrame();
    ofPolyline line;
    line.quadBezierTo(a, control, b, 20);
    // Starts 50 units below the end of the first arc, so the arcs no longer share a point and the
    // gap has to be bridged.
    line.quadBezierTo(b + ofVec3f(0, 50, 0), control, a, 20);
    const ofDrawLog log = drawnShapes(line);
    ASSERT_EQ(log.size(), 1u);
    const std::size_t points = log[0].points.size();
    // The statistics describe the last finished frame, so this one must end before they are read.
    ofRendererFinishFrame();
    EXPECT_EQ(ofGetLastFrameStats().drawCalls, 1);
    EXPECT_EQ(ofGetLastFrameStats().vertices, 4u * (points - 1)) << "a quad per piece, the join included";
}

TEST(ofPolylineTest, DrawOfFewerThanTwoPointsEmitsNothing) {
    // Clears what earlier tests may have left, as the check below looks at the whole batch.
    ofRendererFinishFrame();
    ofPolyline line;
    line.draw();
    line.addVertex(a);
    line.draw();
    EXPECT_TRUE(ofRenderer::get().batch().empty());
}

}  // namespace
