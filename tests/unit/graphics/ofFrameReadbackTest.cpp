/*
 * Checks ofReadFrameBGRA, which copies the current frame into a buffer the caller supplies. One
 * test calls it with no renderer set up, the other draws two coloured squares in a hidden window,
 * reads them back and compares the result with ofReadFramePixels. The window has to stay alive for
 * the whole test, as the drawing and both reads use its context.
 */
#include "GraphicsTestSupport.h"

#include "ofFrameReadback.h"
#include "ofGraphics.h"
#include "ofImage.h"
#include "ofPlanePrimitive.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

constexpr int width = HiddenGLWindow::width, height = HiddenGLWindow::height;

// The image has nothing loaded, so the square shows in the plain current colour; (x, y) is its
// centre.
void drawSquare(float x, float y, float side) {
    ofImage plain;
    ofPlanePrimitive plane;
    plane.set(side, side);
    plane.setPosition(x, y, 0);
    plain.bind();
    plane.draw();
    plain.unbind();
}

std::array<std::uint8_t, 4> at(const std::vector<std::uint8_t>& pixels, int x, int y) {
    // Four bytes a pixel, rows from the top: (900, 650) starts at byte (650 * 1024 + 900) * 4 =
    // 2666000.
    const std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(ofFrameReadbackTest, NothingIsReadWithoutARenderer) {
    // The 16 bytes are a 2x2 frame filled with a marker value, so any write by the refused read
    // would show.
    std::vector<std::uint8_t> pixels(16, 7);
    EXPECT_FALSE(ofReadFrameBGRA(pixels.data(), 2, 2));
    EXPECT_EQ(pixels, std::vector<std::uint8_t>(16, 7));
}

TEST(ofFrameReadbackTest, ReadsTheBatchedFrameInBgraTopRowFirst) {
    // HiddenGLWindow can't be copied or moved, so it is constructed inside the optional.
    std::optional<HiddenGLWindow> window(std::in_place);
    SKIP_OR_FAIL_WITHOUT_GL(*window);
    // Red near the top left, green near the bottom right: a frame upside down or mirrored shows at once.
    ofBackground(0, 255);
    ofSetColor(255, 0, 0);
    drawSquare(100, 100, 40);
    ofSetColor(0, 255, 0);
    drawSquare(900, 650, 40);

    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
    ASSERT_TRUE(ofReadFrameBGRA(bgra.data(), width, height)) << "what is still batched is drawn first";
    EXPECT_EQ(at(bgra, 100, 100), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(at(bgra, 900, 650), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));

    // The renderer's own reading sees the same picture afterwards, so the read leaves no pixel-store state behind.
    std::vector<std::uint8_t> rgba;
    int readWidth = 0, readHeight = 0;
    ASSERT_TRUE(ofReadFramePixels(rgba, readWidth, readHeight));
    ASSERT_EQ(rgba.size(), bgra.size());
    // Differences are counted and checked once, as an expectation for each of the 786432 pixels
    // could flood the output.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        // BGRA and RGBA differ only in bytes 0 and 2, which are compared crosswise.
        const bool same = bgra[i] == rgba[i + 2] && bgra[i + 1] == rgba[i + 1] && bgra[i + 2] == rgba[i] &&
                          bgra[i + 3] == rgba[i + 3];
        differing += same ? 0 : 1;
    }
    EXPECT_EQ(differing, 0u);
}

}  // namespace
