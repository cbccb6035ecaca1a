#include "graphics/ofDrawBatch.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

namespace {

const ofColor red(255, 0, 0);

TEST(ofDrawBatchTest, SegmentIsOnePixelWideAcrossItsDirection) {
    struct Case {
        glm::vec3 from, to;
    };
    for (const Case& c : {Case{{0, 0, 0}, {10, 0, 0}}, Case{{5, 5, 2}, {5, -20, 2}}, Case{{1, 2, 3}, {4, 6, 9}}}) {
        ofDrawBatch batch;
        batch.addSegment(c.from, c.to, red);
        ASSERT_EQ(batch.quadCount(), 1u);
        const auto& v = batch.vertices();
        const glm::vec3 across = v[1].position - v[0].position;
        EXPECT_NEAR(glm::length(across), 1.0f, 1e-5f);
        EXPECT_EQ(across.z, 0.0f);
        EXPECT_NEAR(glm::dot(glm::vec2(across), glm::vec2(c.to - c.from)), 0.0f, 1e-4f);
        // The segment's ends are the middles of the quad's short sides.
        EXPECT_NEAR(glm::distance(0.5f * (v[0].position + v[1].position), c.from), 0.0f, 1e-5f);
        EXPECT_NEAR(glm::distance(0.5f * (v[2].position + v[3].position), c.to), 0.0f, 1e-5f);
        EXPECT_EQ(v[0].layer, 0.0f);
        EXPECT_EQ(v[0].band.y, 0.0f) << "a segment must not be cut as a ring";
    }
}

TEST(ofDrawBatchTest, SegmentAlongTheViewAxisStillGetsItsPixel) {
    ofDrawBatch batch;
    batch.addSegment({3, 4, 0}, {3, 4, 10}, red);
    ASSERT_EQ(batch.quadCount(), 1u);
    EXPECT_NEAR(glm::distance(batch.vertices()[0].position, batch.vertices()[1].position), 1.0f, 1e-5f);
}

TEST(ofDrawBatchTest, DegenerateShapesAddNothing) {
    ofDrawBatch batch;
    batch.addSegment({3, 4, 5}, {3, 4, 5}, red);
    batch.addBand({0, 0, 0}, 30.0f, 30.0f, red);
    batch.addBand({0, 0, 0}, 0.0f, 0.0f, red);
    EXPECT_TRUE(batch.empty());
}

}  // namespace
