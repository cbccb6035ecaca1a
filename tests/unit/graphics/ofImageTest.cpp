/*
 * Checks image loading from file to texture layer: ofImage reports size and success, while the
 * renderer's image cache decodes the file and holds the rescaled pixels. The cache outlives the
 * single images and remembers failures as well as successes, so a path is decoded at most once.
 * The tests write small files into a scratch folder, load them and watch the decode count, the log
 * and the layers. No window is opened, as the pixels are examined in memory.
 */
#include "GraphicsTestSupport.h"

#include "graphics/ofImage.h"
#include "graphics/ofRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>

namespace {

// Gives the tests a scratch folder and helpers for files that should fail; googletest builds a new
// fixture for each test, so the folder object isn't shared between them.
class ofImageTest : public testing::Test {
protected:
    // Loads `path` into `image` and returns what the kit wrote to standard error meanwhile.
    static std::string loadCapturingLog(ofImage& image, const std::string& path) {
        testing::internal::CaptureStderr();
        image.loadImage(path);
        return testing::internal::GetCapturedStderr();
    }

    // Binary mode keeps line endings in the bytes as given.
    void writeFile(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    ScratchFolder folder_;
};

TEST_F(ofImageTest, LoadKeepsTheImagesOwnSize) {
    const std::string path = folder_.file("wide.png");
    ASSERT_TRUE(writeSolidPng(path, 64, 24, {1, 2, 3, 255}));
    ofImage image;
    EXPECT_FALSE(image.isAllocated());
    EXPECT_TRUE(image.loadImage(path));
    EXPECT_TRUE(image.isAllocated());
    EXPECT_EQ(image.getWidth(), 64.0f);
    EXPECT_EQ(image.getHeight(), 24.0f);
}

TEST_F(ofImageTest, APathIsDecodedOnceAndSharedAfterwards) {
    const std::string path = folder_.file("ball.png");
    ASSERT_TRUE(writeSolidPng(path, 16, 8, {255, 0, 0, 255}));
    // The count runs on across tests, so only its growth from here on means anything.
    const std::size_t before = ofGetImageDecodeCount();
    ofImage first, second, respelled;
    ASSERT_TRUE(first.loadImage(path));
    // With the file gone, a load can succeed only from what is already in the cache.
    std::filesystem::remove(path);
    EXPECT_TRUE(second.loadImage(path)) << "a loaded path must not be read again";
    // The same file spelled differently. No folder "sub" is made here, so the path has to be
    // simplified as text before it is looked up.
    EXPECT_TRUE(respelled.loadImage(folder_.file("./sub/../ball.png")));
    EXPECT_EQ(ofGetImageDecodeCount() - before, 1u);
    EXPECT_EQ(second.getWidth(), 16.0f);
    EXPECT_EQ(respelled.getHeight(), 8.0f);
}

TEST_F(ofImageTest, ImagesTakeTheirOwnLayersInTheSharedTexture) {
    const std::string a = folder_.file("a.png"), b = folder_.file("b.png");
    ASSERT_TRUE(writeSolidPng(a, 4, 4, {255, 0, 0, 255}));
    ASSERT_TRUE(writeSolidPng(b, 4, 4, {0, 255, 0, 255}));
    ofImageCache& cache = ofRenderer::get().images();
    const auto layerA = cache.load(a), layerB = cache.load(b);
    ASSERT_TRUE(layerA && layerB);
    EXPECT_NE(layerA->layer(), layerB->layer());
    EXPECT_GE(std::min(layerA->layer(), layerB->layer()), 1) << "layer 0 stays white";
    // Loading the path again hands back the same layer object, not an equal copy.
    EXPECT_EQ(cache.load(a), layerA);
    // White layer 0 has no entry in the list, so layer n is found at index n - 1.
    EXPECT_EQ(cache.layers().at(layerB->layer() - 1), layerB);
}

// The layer is the image rescaled, top row first, in RGBA order.
TEST_F(ofImageTest, LayerPixelsKeepOrientationAndChannels) {
    const std::string path = folder_.file("quadrants.png");
    // Four different quadrants, indexed by row and then column, reveal a flip, a mirrored image or
    // swapped channels. The half transparent white also shows that colour is not multiplied by
    // alpha: it must come back as 255, 255, 255, 128.
    const Rgba colors[2][2] = {{{255, 0, 0, 255}, {0, 255, 0, 255}}, {{0, 0, 255, 255}, {255, 255, 255, 128}}};
    ASSERT_TRUE(writePng(path, 32, 32, [&](int x, int y) { return colors[y / 16][x / 16]; }));
    const auto layer = ofRenderer::get().images().load(path);
    ASSERT_TRUE(layer);
    const int size = ofTextureLayer::size;
    ASSERT_EQ(layer->rgba().size(), static_cast<std::size_t>(size * size * 4));
    const auto texel = [&](int x, int y) { return layer->rgba().data() + (static_cast<std::size_t>(y) * size + x) * 4; };
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            // Samples the middle of each quadrant, at a quarter or three quarters of the layer's
            // side, away from the edges where rescaling blends neighbouring colours.
            const std::uint8_t* t = texel(column * size / 2 + size / 4, row * size / 2 + size / 4);
            const Rgba& expected = colors[row][column];
            EXPECT_EQ(t[0], expected.r) << row << "," << column;
            EXPECT_EQ(t[1], expected.g) << row << "," << column;
            EXPECT_EQ(t[2], expected.b) << row << "," << column;
            EXPECT_EQ(t[3], expected.a) << row << "," << column;
        }
    }
}

TEST_F(ofImageTest, UnloadableFilesGiveAnEmptyImageAndOneLogLineEach) {
    struct Case {
        const char* name;
        std::optional<std::string> contents;  // none: no file at all
        const char* reason;
    };
    // The truncated file's bytes include zeros, so its string is given an explicit length of 16;
    // without it the text would end at the first zero.
    const Case cases[] = {
        {"missing.png", std::nullopt, "no such file"},
        {"truncated.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16), "cannot decode"},
        {"text.png", "just some words", "cannot decode"},
        {"notes.txt", "just some words", "unknown image format"},
    };
    for (const Case& c : cases) {
        const std::string path = folder_.file(c.name);
        if (c.contents) writeFile(path, *c.contents);
        // The expected growth of 1 covers both loads below, and a missing file or an unknown
        // format counts as a decode too.
        const std::size_t before = ofGetImageDecodeCount();
        ofImage image;
        const std::string firstLog = loadCapturingLog(image, path);
        EXPECT_FALSE(image.isAllocated()) << c.name;
        EXPECT_EQ(image.getWidth(), 0.0f) << c.name;
        // Counting line ends checks that a failure is reported once and not by several layers of
        // the code.
        EXPECT_EQ(std::count(firstLog.begin(), firstLog.end(), '\n'), 1) << c.name << ": " << firstLog;
        EXPECT_NE(firstLog.find(path), std::string::npos) << firstLog;
        EXPECT_NE(firstLog.find(c.reason), std::string::npos) << firstLog;

        const std::string secondLog = loadCapturingLog(image, path);
        EXPECT_EQ(secondLog, "") << c.name << " is remembered as failed";
        EXPECT_EQ(ofGetImageDecodeCount() - before, 1u) << c.name << " is not read again";
    }
}

TEST_F(ofImageTest, AFailedLoadEmptiesALoadedImage) {
    const std::string path = folder_.file("good.png");
    ASSERT_TRUE(writeSolidPng(path, 4, 4, {9, 9, 9, 255}));
    ofImage image;
    ASSERT_TRUE(image.loadImage(path));
    // The log is captured only to keep the expected error out of the test output.
    loadCapturingLog(image, folder_.file("gone.png"));
    EXPECT_FALSE(image.isAllocated());
}

}  // namespace
