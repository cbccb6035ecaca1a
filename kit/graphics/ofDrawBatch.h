#pragma once

#include "math/ofColor.h"
#include "gl/ofVertex.h"

#include <array>
#include <cstddef>
#include <vector>

// The frame's geometry as one stream of quads, in painter's order. Its capacity is kept across clears, so
// a warmed-up frame allocates nothing.
class ofDrawBatch {
public:
    // Corners in the order top-left, top-right, bottom-left, bottom-right; the texcoords follow the same order.
    using Corners = std::array<glm::vec3, 4>;
    using TexCoords = std::array<glm::vec2, 4>;

    void addQuad(const Corners& corners, const TexCoords& texcoords, float layer, const ofColor& color);
    // A one-pixel-wide segment, widened perpendicularly in the x-y plane. A zero-length segment adds nothing.
    void addSegment(const glm::vec3& from, const glm::vec3& to, const ofColor& color);
    // The annulus inner..outer around `center` on the plane z = center.z. A band without width adds nothing.
    void addBand(const glm::vec3& center, float inner, float outer, const ofColor& color);

    void clear() { vertices_.clear(); }
    bool empty() const { return vertices_.empty(); }
    const std::vector<ofVertex>& vertices() const { return vertices_; }
    std::size_t quadCount() const { return vertices_.size() / 4; }

private:
    void push(const Corners& corners, const TexCoords& texcoords, float layer, const ofColor& color,
              const glm::vec2& band);

    std::vector<ofVertex> vertices_;
};
