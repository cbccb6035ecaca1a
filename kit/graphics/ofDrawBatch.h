#pragma once

#include "graphics/ofQuadArc.h"
#include "math/ofColor.h"
#include "gl/ofPrimitive.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

// The frame's geometry in painter's order: a record per primitive and a word per quad drawn of it (see
// ofPrimitive.h). Its capacity is kept across clears, so a warmed-up frame allocates nothing.
class ofDrawBatch {
public:
    // A rectangle in the x-y plane; texture coordinates (left, top, right, bottom) in 0..1 of image `layer`.
    void addPlane(const glm::vec3& center, const glm::vec2& size, const glm::vec4& texcoords, int layer,
                  const ofColor& color);
    // A one-pixel-wide segment, widened perpendicularly in the x-y plane. A zero-length segment adds nothing.
    void addSegment(const glm::vec3& from, const glm::vec3& to, const ofColor& color);
    // `arc` drawn as `steps` one-pixel-wide straight pieces. An arc that is a single point adds nothing.
    void addArc(const ofQuadArc& arc, int steps, const ofColor& color);
    // The annulus inner..outer around `center` on the plane z = center.z: one square around the outer circle,
    // the fragment shader cutting the band out of it. A band without width adds nothing.
    void addBand(const glm::vec3& center, float inner, float outer, const ofColor& color);

    void clear();
    bool empty() const { return quads_.empty(); }
    const std::vector<ofPrimitive>& primitives() const { return primitives_; }
    const std::vector<std::uint32_t>& quads() const { return quads_; }
    std::size_t quadCount() const { return quads_.size(); }

private:
    void add(ofPrimitive::Kind kind, const ofPrimitive& primitive, int pieces);

    std::vector<ofPrimitive> primitives_;
    std::vector<std::uint32_t> quads_;
};
