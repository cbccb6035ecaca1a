#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <type_traits>

// One vertex of the renderer's single stream. Every primitive is a quad of four of these.
struct ofVertex {
    glm::vec3 position;
    // Image coordinates normalised to 0..1 for planes; the offset in pixels from the centre for rings.
    glm::vec2 texcoord;
    // Layer of the image array; 0 is plain white.
    float layer;
    std::uint8_t color[4];
    // (inner, outer) radii of a ring; an outer radius of 0 marks every other primitive.
    glm::vec2 band;
};

static_assert(std::is_standard_layout_v<ofVertex>, "the vertex is uploaded as raw bytes");
static_assert(sizeof(ofVertex) == 36, "the attribute layout assumes a tightly packed vertex");
