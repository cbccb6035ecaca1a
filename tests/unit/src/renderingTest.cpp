/*
 * Draws whole frames of a small staged scene into an ofDrawLog and checks the kind, order, place
 * and colour of the shapes logged. The fixture links two balls, and drawFrame seeds the random
 * generator right before drawing. A test can therefore seed it the same way, repeat the draws and
 * know which curve a link must follow. Curves are compared with referenceCurve, which computes the
 * expected S from its formula.
 */
#include "StagedApp.h"
#include "StripDistance.h"
#include "graphics/ofDrawLog.h"
#include "math/ofMath.h"
#include "graphics/ofRenderer.h"
#include "testApp.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

using Points = std::vector<glm::vec3>;

// The S of a curved link from p to q, as the points of its two quadratic arcs at t = k/20.
Points referenceCurve(const glm::vec3& p, const glm::vec3& q, float r, float a) {
    // The normal is d turned by a quarter and just as long, so the bend is a fraction of the
    // link's length. From (100, 100) to (300, 100) with r = 0.1 and a = 0.5, d is (200, 0), the
    // normal (0, -200) and the controls (120, 0) and (280, 200). They mirror each other about the
    // middle (200, 100), so the two arcs join there without a kink.
    const glm::vec3 d = q - p, normal(d.y, -d.x, 0.0f), middle = p + 0.5f * d;
    const glm::vec3 control1 = p + r * d + a * normal, control2 = p + (1 - r) * d - a * normal;
    Points points;
    for (const auto& [from, control, to] : {std::tuple{p, control1, middle}, std::tuple{middle, control2, q}}) {
        for (int k = 0; k <= 20; ++k) {
            const float t = k / 20.0f, u = 1 - t;
            points.push_back(u * u * from + 2 * t * u * control + t * t * to);
        }
    }
    return points;
}

using strip_distance::stray;

// Two live balls at (100, 100) and (300, 100), linked and each linked to itself, no image, no rings.
class FrameDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        stageApp(app);
        app.config.textureNames.clear();
        // The balls are 200 apart, within the linking distance of 250, and each is at distance 0
        // from itself.
        app.config.minDistToLink = 250;
        app.config.maxDistToUnlink = 300;
        app.linkColor = ofColor(10, 200, 30, 255);
        for (int i = 0; i < 2; ++i) {
            app.population.balls.push_back(
                std::make_shared<Ball>(i, 100 + 200 * i, 100, 0, i, "", 0, 1.0f, 0, 0, 0, 40.0f, 20.0f, 255.0f));
        }
        app.update();
        // Without both links the tests would look for strips that are never drawn, so the set-up
        // stops here.
        ASSERT_TRUE(app.population.balls[0]->checkLink(1));
        ASSERT_TRUE(app.population.balls[1]->checkLink(0));
    }
    void TearDown() override { ofRendererFinishFrame(); }

    // The shapes of one drawn frame, the link curves drawn with the seed `seed`.
    ofDrawLog drawFrame(unsigned seed = 77) {
        ofDrawLog log;
        ofSeedRandom(seed);
        ofLogDrawing(&log);
        ::testing::internal::CaptureStdout();
        app.draw();
        ::testing::internal::GetCapturedStdout();
        // The log is a local variable: it must be detached before returning, or later drawing
        // would write through a dangling pointer.
        ofLogDrawing(nullptr);
        return log;
    }

    static std::vector<ofDrawnShape::Kind> kinds(const ofDrawLog& log) {
        std::vector<ofDrawnShape::Kind> result;
        for (const auto& shape : log) result.push_back(shape.kind);
        return result;
    }

    const glm::vec3 a{100, 100, 0}, b{300, 100, 0};
    testApp app;
};

using Kind = ofDrawnShape::Kind;

TEST_F(FrameDrawing, EachBallThenItsLinksToItselfAndToLaterBalls) {
    const ofDrawLog log = drawFrame();
    // Ball 1 has no second strip, because its link to ball 0 was already drawn with ball 0.
    ASSERT_EQ(kinds(log), (std::vector<Kind>{Kind::Plane, Kind::Strip, Kind::Strip, Kind::Plane, Kind::Strip}));
    EXPECT_EQ(log[0].points.front(), a);
    EXPECT_EQ(log[3].points.front(), b);
    // A self-link directly follows its ball's plane in the log, so the centre is found one entry
    // earlier.
    for (const std::size_t self : {1u, 4u}) {
        const glm::vec3 centre = log[self - 1].points.front();
        EXPECT_LE(stray(log[self].points, {centre}), 0.5f) << "the self-link stays on its ball";
    }
    EXPECT_EQ(log[2].points.front(), a) << "a link is drawn from the earlier ball";
    EXPECT_EQ(log[2].points.back(), b);
    for (const std::size_t link : {1u, 2u, 4u}) EXPECT_EQ(log[link].color, ofColor(10, 200, 30, 255));
}

TEST_F(FrameDrawing, CurvedLinkFollowsTheSOfTwoArcs) {
    // A negative bend mirrors the S, and 0 flattens it onto the straight line.
    for (const float bend : {0.5f, -1.5f, 0.0f}) {
        app.settings.linkAmpl = bend;
        app.settings.linkCurve = 0.1f;
        const ofDrawLog log = drawFrame(77);
        ofSeedRandom(77);
        ofRandom(app.settings.linkCurve);  // the self-link of the first ball draws first
        const float r = ofRandom(app.settings.linkCurve);
        ASSERT_EQ(log.size(), 5u);
        EXPECT_LE(stray(log[2].points, referenceCurve(a, b, r, bend)), 0.5f) << "bend " << bend;
        // Both numbers are shifted, because with bend 0 a change of r alone stays on the same
        // line. A bend of 0.01 moves the control point 0.01 * 200 = 2 off it and the arc's middle
        // by 1, more than the 0.5 allowed.
        EXPECT_GT(stray(log[2].points, referenceCurve(a, b, r + 0.05f, bend + 0.01f)), 0.5f)
            << "the check tells a different curve apart, bend " << bend;
    }
}

TEST_F(FrameDrawing, StraightLinksWithoutCurvesAndNoLinksWhenHidden) {
    app.settings.curvedLinks = false;
    ofDrawLog log = drawFrame(5);
    ASSERT_EQ(log.size(), 5u);
    EXPECT_LE(stray(log[2].points, {a, b}), 0.5f);
    ofSeedRandom(5);
    const float firstDraw = ofRandom(1.0f);
    drawFrame(5);
    // drawFrame seeds with 5 again, so the next number equals the first of that sequence only if
    // drawing took none.
    EXPECT_EQ(ofRandom(1.0f), firstDraw) << "a straight link takes no random number";

    app.settings.showLinks = false;
    app.settings.curvedLinks = true;
    // A marker value: it survives only if hidden links skip the curve's random draw, although
    // curves are on again.
    app.linkCurveRandom = 0.25f;
    log = drawFrame(5);
    EXPECT_EQ(kinds(log), (std::vector<Kind>{Kind::Plane, Kind::Plane}));
    EXPECT_EQ(app.linkCurveRandom, 0.25f);
}

TEST_F(FrameDrawing, PermanentBallsComeFirst) {
    ::testing::internal::CaptureStdout();
    // Added after the two linked balls yet drawn before them, so the order of adding does not
    // decide.
    app.population.addPermanentBalls(app.config);
    ::testing::internal::GetCapturedStdout();
    const ofDrawLog log = drawFrame();
    // Two more planes than the usual five shapes: the permanent balls bring no links, not even to
    // themselves.
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[0].points.front(), glm::vec3(256, 384, 0));
    EXPECT_EQ(log[1].points.front(), glm::vec3(768, 384, 0));
    EXPECT_EQ(log[2].points.front(), a);
}

}  // namespace
