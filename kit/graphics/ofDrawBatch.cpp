// The frame's stream of quads: planes, one-pixel segments and ring bands.
#include "graphics/ofDrawBatch.h"

#include <glm/geometric.hpp>

namespace {
// Layer 0 of the image array is white, so untextured primitives show their colour as it is.
constexpr float whiteLayer = 0.0f;
const ofDrawBatch::TexCoords origin{};
}  // namespace

void ofDrawBatch::push(const Corners& corners, const TexCoords& texcoords, float layer, const ofColor& color,
                       const glm::vec2& band) {
    for (std::size_t i = 0; i < corners.size(); ++i) {
        vertices_.push_back({corners[i], texcoords[i], layer, {color.r, color.g, color.b, color.a}, band});
    }
}

void ofDrawBatch::addQuad(const Corners& corners, const TexCoords& texcoords, float layer, const ofColor& color) {
    push(corners, texcoords, layer, color, glm::vec2(0.0f));
}

void ofDrawBatch::addSegment(const glm::vec3& from, const glm::vec3& to, const ofColor& color) {
    if (from == to) return;
    const glm::vec2 along(to.x - from.x, to.y - from.y);
    const float length = glm::length(along);
    // A segment along the view axis has no direction in the x-y plane; any side gives it its pixel of width.
    const glm::vec2 side = length > 0.0f ? glm::vec2(-along.y, along.x) / length : glm::vec2(1.0f, 0.0f);
    const glm::vec3 half(0.5f * side, 0.0f);
    push({from - half, from + half, to - half, to + half}, origin, whiteLayer, color, glm::vec2(0.0f));
}

void ofDrawBatch::addBand(const glm::vec3& center, float inner, float outer, const ofColor& color) {
    if (!(outer > inner)) return;
    const glm::vec3 dx(outer, 0.0f, 0.0f), dy(0.0f, outer, 0.0f);
    push({center - dx - dy, center + dx - dy, center - dx + dy, center + dx + dy},
         {glm::vec2(-outer, -outer), glm::vec2(outer, -outer), glm::vec2(-outer, outer), glm::vec2(outer, outer)},
         whiteLayer, color, glm::vec2(inner, outer));
}
