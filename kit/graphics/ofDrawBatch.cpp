// The frame's stream of primitives: planes, arcs and segments, ring bands.
#include "graphics/ofDrawBatch.h"

#include <algorithm>

namespace {

// Collects a frame's shapes in two lists, records and quad words, in the order they are added.
// Each public add call packs its shape into one record, and a shared step appends that record with
// one word per piece.
float colorWord(const ofColor& color) {
    const std::uint8_t rgba[4] = {color.r, color.g, color.b, color.a};
    return ofPrimitive::colorWord(rgba);
}

}  // namespace

// Pieces must not exceed 256, or their number would spill into the kind's bits. An arc of 3 pieces
// added second gets index 1 and the words 1280, 1281 and 1282.
void ofDrawBatch::add(ofPrimitive::Kind kind, const ofPrimitive& primitive, int pieces) {
    const auto index = static_cast<std::uint32_t>(primitives_.size());
    primitives_.push_back(primitive);
    for (int piece = 0; piece < pieces; ++piece) {
        quads_.push_back(ofQuadWord::make(index, kind, static_cast<std::uint32_t>(piece)));
    }
}

void ofDrawBatch::clear() {
    primitives_.clear();
    quads_.clear();
}

void ofDrawBatch::addPlane(const glm::vec3& center, const glm::vec2& size, const glm::vec4& texcoords, int layer,
                           const ofColor& color) {
    add(ofPrimitive::Kind::Plane,
        {glm::vec4(center, static_cast<float>(layer)), glm::vec4(0.5f * size, 0.0f, colorWord(color)), texcoords}, 1);
}

void ofDrawBatch::addSegment(const glm::vec3& from, const glm::vec3& to, const ofColor& color) {
    // With its control point midway, the arc is a straight line.
    addArc({from, 0.5f * (from + to), to, 1}, 1, color);
}

void ofDrawBatch::addArc(const ofQuadArc& arc, int steps, const ofColor& color) {
    // All three points must coincide: a loop that ends where it starts still has a shape.
    if (arc.from == arc.to && arc.from == arc.control) return;
    // The shader divides by this count, so it is at least 1; 300 steps become 256.
    const int pieces = std::clamp(steps, 1, static_cast<int>(ofQuadWord::maxPieces));
    add(ofPrimitive::Kind::Arc,
        {glm::vec4(arc.from, static_cast<float>(pieces)), glm::vec4(arc.control, colorWord(color)), glm::vec4(arc.to, 0.0f)},
        pieces);
}

void ofDrawBatch::addBand(const glm::vec3& center, float inner, float outer, const ofColor& color) {
    // Written as a negation so that a NaN radius is turned away too.
    if (!(outer > inner)) return;
    add(ofPrimitive::Kind::Band, {glm::vec4(center, 0.0f), glm::vec4(inner, outer, 0.0f, colorWord(color)), glm::vec4(0.0f)}, 1);
}
