/*
 * Checks how ofPath turns its circles into filled bands in the renderer's batch. Radii are taken
 * by size and paired from the outside in, and each pair becomes one band with an inner and an
 * outer radius. The batch is shared by the whole program, so the tests finish a frame around their
 * drawing to start from an empty one and leave nothing behind.
 */
#include "graphics/ofGraphics.h"
#include "graphics/ofPath.h"
#include "graphics/ofRenderer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Band {
    float inner, outer;
    bool operator==(const Band& o) const { return inner == o.inner && outer == o.outer; }
};

// Lets googletest print bands readably when a comparison fails; it has to share Band's namespace
// to be found.
std::ostream& operator<<(std::ostream& out, const Band& band) {
    return out << "(" << band.inner << ".." << band.outer << ")";
}

// The bands the path puts into the batch, outermost first.
std::vector<Band> drawnBands(const ofPath& path) {
    ofRendererFinishFrame();
    path.draw();
    std::vector<Band> bands;
    // For a band, b.x is the inner radius and b.y the outer.
    for (const ofPrimitive& band : ofRenderer::get().batch().primitives()) bands.push_back({band.b.x, band.b.y});
    ofRendererFinishFrame();
    return bands;
}

TEST(ofPathTest, CirclesFillByTheEvenOddRule) {
    struct Case {
        const char* name;
        std::vector<float> radii;
        std::vector<Band> bands;
    };
    // In the odd case 10, 30, 20 sort to 30, 20, 10: the first two make the band 20..30, and 10 is
    // left to pair with 0 as a disk.
    const Case cases[] = {
        {"ring of radius 30, width 5", {32.5f, 27.5f}, {{27.5f, 32.5f}}},
        {"inner circle given first", {27.5f, 32.5f}, {{27.5f, 32.5f}}},
        {"negative radius counts by its size", {8.0f, -2.0f}, {{2.0f, 8.0f}}},
        {"equal radii leave no band", {30.0f, 30.0f}, {}},
        {"radius 0 twice", {0.0f, -0.0f}, {}},
        {"a lone circle is a disk", {15.0f}, {{0.0f, 15.0f}}},
        {"an odd count fills the innermost disk", {10.0f, 30.0f, 20.0f}, {{20.0f, 30.0f}, {0.0f, 10.0f}}},
        {"pairs from the outside in", {5.0f, 40.0f, 20.0f, 30.0f}, {{30.0f, 40.0f}, {5.0f, 20.0f}}},
    };
    for (const Case& c : cases) {
        ofPath path;
        for (float radius : c.radii) path.circle(ofVec3f(50, 60, 1), radius);
        EXPECT_EQ(drawnBands(path), c.bands) << c.name;
    }
}

TEST(ofPathTest, BandIsOneSquareAroundTheCentreInTheFillColour) {
    ofRendererFinishFrame();
    // Differs from the fill colour set below, so a path drawn in the current colour would fail.
    ofSetColor(1, 2, 3);
    ofPath path;
    path.circle(ofVec3f(50, 60, 7), 32.5f);
    path.circle(ofVec3f(50, 60, 7), -27.5f);
    path.setFillColor(ofColor(10, 20, 30, 40));
    path.draw();
    const ofDrawBatch& batch = ofRenderer::get().batch();
    ASSERT_EQ(batch.primitives().size(), 1u);
    const ofPrimitive& band = batch.primitives()[0];
    EXPECT_EQ(glm::vec3(band.a), glm::vec3(50, 60, 7));
    EXPECT_EQ(band.b.x, 27.5f);
    EXPECT_EQ(band.b.y, 32.5f);
    const std::uint8_t fill[4] = {10, 20, 30, 40};
    EXPECT_EQ(band.b.w, ofPrimitive::colorWord(fill)) << "the fill colour, not the current one";
    EXPECT_EQ(batch.quadCount(), 1u);
    ofRendererFinishFrame();
}

TEST(ofPathTest, ClearAndUnfilledDrawNothing) {
    ofPath path;
    path.circle(0, 0, 0, 10);
    path.clear();
    EXPECT_TRUE(drawnBands(path).empty());
    // A circle is added again after clear, otherwise the unfilled path would draw nothing merely
    // for being empty.
    path.circle(0, 0, 0, 10);
    path.setFilled(false);
    EXPECT_TRUE(drawnBands(path).empty());
}

}  // namespace
