#pragma once

#include <glm/vec4.hpp>

#include <cstdint>
#include <cstring>
#include <type_traits>

// The renderer's stream as the vertex shader reads it: one record per primitive, and one word per quad naming
// its primitive and which piece of it the quad draws. The quads' vertices carry no attributes: the shader finds
// its quad as gl_VertexID / 4 and its corner as gl_VertexID % 4, so a curve or a ring costs the CPU a record and
// one word per piece, whatever the pixels it covers.
struct ofPrimitive {
    enum class Kind : std::uint32_t {
        // a: centre, image layer; b: half width, half height, -, colour; c: texture left, top, right, bottom.
        Plane = 0,
        // A quadratic arc from a.xyz through b.xyz to c.xyz in a.w straight pieces; b.w: colour. Each piece is
        // a quad one pixel wide across the chord, from the arc at piece/a.w to the arc at (piece + 1)/a.w.
        // Drawn instead as one triangle strip per arc (degenerate joins, or primitive restart), a frame of 1,000
        // balls with curved links had 27 to 39% fewer vertices but took no less CPU on llvmpipe: there the cost
        // lies in rasterising and shading the triangles, not in the vertices.
        Arc = 1,
        // a: centre; b: inner and outer radii, -, colour. One square around the outer circle, cut to the band by
        // the fragment shader. On llvmpipe this beats a mesh of the annulus: in a frame of 1,000 balls with three
        // rings, meshes of 8 pieces, or of 14 whose edges keep within a pixel of the circles, took 10 to 40% more
        // CPU than pieces as coarse as the square, though they shade a third of the fragments.
        Band = 2,
    };
    glm::vec4 a, b, c;

    // The colour's bytes (red first) in the place of a float: the shader reads the words as integers.
    static float colorWord(const std::uint8_t (&rgba)[4]) {
        std::uint32_t word = rgba[0] | rgba[1] << 8 | rgba[2] << 16 | static_cast<std::uint32_t>(rgba[3]) << 24;
        float bits;
        std::memcpy(&bits, &word, sizeof bits);
        return bits;
    }
};

static_assert(std::is_standard_layout_v<ofPrimitive> && sizeof(ofPrimitive) == 48,
              "a primitive is uploaded as three texels of four 32-bit words");

// One quad of the stream: which primitive, of which kind, which of its pieces.
struct ofQuadWord {
    static constexpr std::uint32_t pieceBits = 8, kindBits = 2;
    static constexpr std::uint32_t maxPieces = 1u << pieceBits;
    static constexpr std::uint32_t maxPrimitives = 1u << (32 - pieceBits - kindBits);

    static std::uint32_t make(std::uint32_t primitive, ofPrimitive::Kind kind, std::uint32_t piece) {
        return primitive << (pieceBits + kindBits) | static_cast<std::uint32_t>(kind) << pieceBits | piece;
    }
};
