#include "GraphicsTestSupport.h"

#include "graphics/ofGraphics.h"
#include "graphics/ofImage.h"
#include "graphics/ofPlanePrimitive.h"
#include "graphics/ofRenderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

constexpr int width = HiddenGLWindow::width, height = HiddenGLWindow::height;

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
    const std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(ofGLBackendReadbackTest, ReadsTheBatchedFrameInBgraTopRowFirst) {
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

    // A second read sees the same picture, so a read leaves no pixel-store state behind (such as rows inverted).
    std::vector<std::uint8_t> again(bgra.size());
    ASSERT_TRUE(ofReadFrameBGRA(again.data(), width, height));
    EXPECT_TRUE(again == bgra);
}

TEST(ofGLBackendReadbackTest, ReadsEveryPixelOpaqueWhateverTheFrameHolds) {
    std::optional<HiddenGLWindow> window(std::in_place);
    SKIP_OR_FAIL_WITHOUT_GL(*window);
    // The program clears opaque, and its blending keeps the frame so; a frame that is not (cleared transparent,
    // half covered) shows whether the read makes it so on its own, as the published frames' readers are promised.
    ofBackground(0, 0);
    ofSetColor(255, 255, 255, 128);
    drawSquare(512, 384, 200);

    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
    ASSERT_TRUE(ofReadFrameBGRA(bgra.data(), width, height));
    std::size_t opaque = 0;
    for (std::size_t alpha = 3; alpha < bgra.size(); alpha += 4) opaque += bgra[alpha] == 255 ? 1 : 0;
    EXPECT_EQ(opaque, bgra.size() / 4);
    EXPECT_EQ(at(bgra, 512, 384)[2], 128) << "the colour is read as drawn";
}

// A fast-forwarded frame: drawn through the renderer and counted, but the GL framebuffer keeps the last picture
// rasterized and there is nothing to read.
TEST(ofGLBackendReadbackTest, AFrameNotRasterizedLeavesThePictureAndGivesNothingToRead) {
    std::optional<HiddenGLWindow> window(std::in_place);
    SKIP_OR_FAIL_WITHOUT_GL(*window);
    ofBackground(0, 255);
    ofSetColor(255, 0, 0);
    drawSquare(100, 100, 40);
    ofRendererFinishFrame();

    struct RasterizingAgain {
        ~RasterizingAgain() { ofRendererSetRasterizing(true); }
    } rasterizingAgain;
    ofRendererSetRasterizing(false);
    ofBackground(0, 255);
    ofSetColor(0, 255, 0);
    drawSquare(100, 100, 40);
    drawSquare(900, 650, 40);
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4, 7);
    EXPECT_FALSE(ofReadFrameBGRA(bgra.data(), width, height));
    EXPECT_EQ(at(bgra, 100, 100), (std::array<std::uint8_t, 4>{7, 7, 7, 7}));
    ofRendererFinishFrame();
    EXPECT_EQ(ofGetLastFrameStats().vertices, 8u) << "the frame's primitives are batched as in any frame";

    ofRendererSetRasterizing(true);
    ASSERT_TRUE(ofReadFrameBGRA(bgra.data(), width, height));
    EXPECT_EQ(at(bgra, 100, 100), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(at(bgra, 900, 650), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
}

}  // namespace
