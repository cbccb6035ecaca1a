/*
 * Checks how ofDrawBatch encodes shapes: one ofPrimitive record for each shape and one packed word
 * for each quad that draws a piece of it. The helpers unpack those words and the colour bits, so
 * the tests can compare plain numbers. The meaning of a record's fields depends on the kind of
 * primitive, which is held in the quad words.
 */
#include "graphics/ofDrawBatch.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const ofColor red(255, 0, 0), translucent(10, 200, 30, 128);

// The colour travels as raw bits in a float field, so the bits are copied; a numeric conversion
// would change them.
std::uint32_t wordOf(float bits) {
    std::uint32_t word;
    std::memcpy(&word, &bits, sizeof word);
    return word;
}

// The quads of the batch as (primitive, kind, piece).
struct Quad {
    std::uint32_t primitive, kind, piece;
    bool operator==(const Quad& o) const { return primitive == o.primitive && kind == o.kind && piece == o.piece; }
};
std::vector<Quad> quadsOf(const ofDrawBatch& batch) {
    std::vector<Quad> quads;
    // The piece takes the low 8 bits, the kind the next 2 and the primitive's index the rest:
    // piece 2 of arc 2 is 2 << 10 | 1 << 8 | 2 = 2306.
    for (const std::uint32_t word : batch.quads()) quads.push_back({word >> 10, (word >> 8) & 3u, word & 255u});
    return quads;
}

constexpr std::uint32_t plane = 0, arc = 1, band = 2;

TEST(ofDrawBatchTest, EachPrimitiveIsOneRecordAndAQuadPerPiece) {
    ofDrawBatch batch;
    batch.addPlane({1, 2, 3}, {40, 20}, {0, 0, 1, 1}, 5, red);
    batch.addSegment({0, 0, 0}, {10, 0, 0}, translucent);
    batch.addArc({{0, 0, 0}, {5, 5, 0}, {10, 0, 0}, 20}, 3, red);
    batch.addBand({50, 50, 0}, 10, 20, red);
    ASSERT_EQ(batch.primitives().size(), 4u);
    EXPECT_EQ(quadsOf(batch), (std::vector<Quad>{{0, plane, 0}, {1, arc, 0}, {2, arc, 0}, {2, arc, 1}, {2, arc, 2},
                                                 {3, band, 0}}));

    const ofPrimitive& p = batch.primitives()[0];
    EXPECT_EQ(p.a, glm::vec4(1, 2, 3, 5)) << "centre and layer";
    EXPECT_EQ(glm::vec2(p.b), glm::vec2(20, 10)) << "half sizes";
    const ofPrimitive& segment = batch.primitives()[1];
    // For an arc, a.w holds the number of pieces, where a plane keeps its layer.
    EXPECT_EQ(segment.a, glm::vec4(0, 0, 0, 1)) << "one piece";
    EXPECT_EQ(glm::vec3(segment.b), glm::vec3(5, 0, 0)) << "a straight arc: the control point halfway";
    EXPECT_EQ(wordOf(segment.b.w), 10u | 200u << 8 | 30u << 16 | 128u << 24) << "colour bytes, red first";
    EXPECT_EQ(batch.primitives()[2].a.w, 3.0f);
    EXPECT_EQ(glm::vec2(batch.primitives()[3].b), glm::vec2(10, 20)) << "inner and outer radii";
}

TEST(ofDrawBatchTest, DegenerateShapesAddNothing) {
    ofDrawBatch batch;
    batch.addSegment({3, 4, 5}, {3, 4, 5}, red);
    batch.addArc({{3, 4, 5}, {3, 4, 5}, {3, 4, 5}, 20}, 1, red);
    // Equal radii enclose no area, whatever their size.
    batch.addBand({0, 0, 0}, 30.0f, 30.0f, red);
    batch.addBand({0, 0, 0}, 0.0f, 0.0f, red);
    EXPECT_TRUE(batch.empty());
    // The ends differ only in z, so the length is judged in space and not on screen.
    batch.addSegment({3, 4, 0}, {3, 4, 10}, red);
    EXPECT_EQ(batch.quadCount(), 1u) << "a segment along the view axis still gets its pixel";
}

}  // namespace
