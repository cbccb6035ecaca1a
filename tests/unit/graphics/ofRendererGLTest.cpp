/*
 * Draws small scenes into a hidden GL window, reads the finished pixels back and compares them
 * with positions and colours worked out by hand. The fixture opens a fresh window for each test,
 * and its helpers draw planes, rings and a fixed scene through the global renderer state. A test
 * then fills a Frame and either samples single pixels or counts the matches within a region.
 * Regions stay a little away from edges where blending makes the colour uncertain, and they are
 * paired with black regions so that stray drawing shows too. The last test needs no window and
 * checks that readback fails without one.
 */
#include "GraphicsTestSupport.h"

#include "graphics/ofCamera.h"
#include "graphics/ofGraphics.h"
#include "graphics/ofImage.h"
#include "graphics/ofPath.h"
#include "graphics/ofPlanePrimitive.h"
#include "graphics/ofPolyline.h"
#include "StripDistance.h"
#include "graphics/ofRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>

namespace {

// A frame read back from the GPU.
class Frame {
public:
    // Sizes the buffer from the renderer's current viewport at four bytes a pixel. When it returns
    // false the pixels mean nothing, so tests assert on it before they look at any.
    bool read() {
        const ofViewport& viewport = ofRenderer::get().viewport();
        width_ = viewport.pixelWidth();
        height_ = viewport.pixelHeight();
        bgra_.resize(static_cast<std::size_t>(width_) * height_ * 4);
        return ofReadFrameBGRA(bgra_.data(), width_, height_);
    }
    // Swaps the stored blue, green, red order into Rgba. There is no bounds check, so x and y must
    // lie inside the frame. In a frame 10 wide, pixel (1, 2) starts at byte (2 * 10 + 1) * 4 = 84.
    Rgba at(int x, int y) const {
        const std::uint8_t* p = bgra_.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
        return {p[2], p[1], p[0], p[3]};
    }
    // Pixels whose centre lies in [x0, x1) x [y0, y1) and satisfies `inside`, and how many of them match `color`.
    struct Count {
        int pixels = 0, matching = 0;
    };
    // The box is not clipped to the frame, so callers must keep it inside. Comparing `matching`
    // with `pixels` also passes when `inside` accepts nothing.
    Count count(int x0, int y0, int x1, int y1, const std::function<bool(float, float)>& inside, Rgba color) const {
        Count c;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (!inside(x + 0.5f, y + 0.5f)) continue;
                ++c.pixels;
                if (near(at(x, y), color)) ++c.matching;
            }
        }
        return c;
    }
    int width() const { return width_; }
    int height() const { return height_; }

    // Alpha is left out of the comparison; a test that cares about it must check `a` itself.
    static bool near(Rgba a, Rgba b, int tolerance = 10) {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
    }

private:
    std::vector<std::uint8_t> bgra_;
    int width_ = 0, height_ = 0;
};

const Rgba black{0, 0, 0, 255};

bool everywhere(float, float) { return true; }

// Both ends of the distance range are inclusive. The lambda captures by value because it outlives
// this function's parameters.
std::function<bool(float, float)> distanceWithin(float cx, float cy, float from, float to) {
    return [=](float x, float y) {
        const float d = std::hypot(x - cx, y - cy);
        return d >= from && d <= to;
    };
}

// Pixels of the frame must be real: these run only where a GL 3.3 context can be had (under Xvfb in CI).
class ofRendererGLTest : public testing::Test {
protected:
    void SetUp() override {
        window_.emplace();
        SKIP_OR_FAIL_WITHOUT_GL(*window_);
        // Ends any frame an earlier test left open, so that its batch and bound image do not leak
        // into this one.
        ofRendererFinishFrame();
    }
    void TearDown() override { window_.reset(); }

    // Four different colours make a flipped, mirrored or channel-swapped texture visible. Each
    // call writes the same file again with the same content.
    std::string quadrantImage() {
        const std::string path = folder_.file("quadrants.png");
        EXPECT_TRUE(writePng(path, 64, 64, [](int x, int y) {
            if (y < 32) return x < 32 ? Rgba{255, 255, 255, 255} : Rgba{255, 0, 0, 255};
            return x < 32 ? Rgba{0, 255, 0, 255} : Rgba{0, 0, 255, 255};
        }));
        return path;
    }

    // The position is the plane's centre: side 100 at (200, 200) covers 150 to 250 on both axes.
    // Texture coordinates are given in image pixels.
    static void drawPlane(const ofImage& image, float x, float y, float z, float side) {
        ofPlanePrimitive plane;
        plane.set(side, side);
        plane.setPosition(x, y, z);
        plane.mapTexCoords(0, 0, image.getWidth(), image.getHeight());
        image.bind();
        plane.draw();
        image.unbind();
    }

    // Both circles go into one path, so the inner one cuts a hole instead of being filled over the
    // outer one.
    static void drawRing(float x, float y, float inner, float outer, const ofColor& color) {
        ofPath ring;
        ring.circle(ofVec3f(x, y, 0), outer);
        ring.circle(ofVec3f(x, y, 0), inner);
        ring.setFillColor(color);
        ring.draw();
    }

    // A tinted textured square at (150..250, 150..250), an untextured yellow one at (570..630, 170..230),
    // a ring 30..40 around (400, 450) and a white line along y = 600 from x = 100 to 400.
    void drawScene(const ofImage& image) {
        ofImage empty;
        ofBackground(0, 255);
        // The tint multiplies the texture: white becomes (255, 128, 255) and green (0, 128, 0),
        // while red and blue keep their values.
        ofSetColor(255, 128, 255);
        drawPlane(image, 200, 200, 0, 100);
        ofSetColor(255, 255, 0);
        drawPlane(empty, 600, 200, 0, 60);
        drawRing(400, 450, 30, 40, ofColor(0, 200, 255));
        ofSetColor(255, 255, 255);
        ofLine(ofVec3f(100, 600, 0), ofVec3f(400, 600, 0));
    }

    // Optional so that a test can destroy the window and open another one halfway through.
    std::optional<HiddenGLWindow> window_;
    ScratchFolder folder_;
};

TEST_F(ofRendererGLTest, SceneShowsTintedImageRingAndLineWhereExpected) {
    ofImage image;
    ASSERT_TRUE(image.loadImage(quadrantImage()));
    drawScene(image);
    Frame frame;
    ASSERT_TRUE(frame.read());
    ASSERT_EQ(frame.width(), HiddenGLWindow::width);
    ASSERT_EQ(frame.height(), HiddenGLWindow::height);

    // Each quadrant of the image, tinted, away from the blended seams.
    struct Quadrant {
        int x0, y0;
        Rgba color;
    };
    for (const Quadrant& q : {Quadrant{150, 150, {255, 128, 255, 255}}, Quadrant{200, 150, {255, 0, 0, 255}},
                              Quadrant{150, 200, {0, 128, 0, 255}}, Quadrant{200, 200, {0, 0, 255, 255}}}) {
        // Each quadrant is 50 pixels wide; the 4 pixel margin leaves 42 by 42 pixels that texture
        // filtering does not mix with a neighbour.
        const auto c = frame.count(q.x0 + 4, q.y0 + 4, q.x0 + 46, q.y0 + 46, everywhere, q.color);
        EXPECT_EQ(c.matching, c.pixels) << "quadrant at " << q.x0 << "," << q.y0;
    }
    const auto aroundImage = frame.count(130, 130, 270, 270, [](float x, float y) {
        return x < 148 || x > 252 || y < 148 || y > 252;
    }, black);
    EXPECT_EQ(aroundImage.matching, aroundImage.pixels) << "nothing drawn outside the square";

    const auto yellow = frame.count(570, 170, 630, 230, everywhere, {255, 255, 0, 255});
    EXPECT_EQ(yellow.matching, 60 * 60) << "an empty image draws in its tint";

    const Rgba ringColor{0, 200, 255, 255};
    // The band is narrowed by 0.8 on each side to leave out the softened edge pixels. Its area is
    // about pi * (39.2² - 30.8²) = 1847 pixels, so the bound of 1500 below shows that the match is
    // not an empty one.
    const auto band = frame.count(350, 400, 450, 500, distanceWithin(400, 450, 30.8f, 39.2f), ringColor);
    EXPECT_EQ(band.matching, band.pixels);
    EXPECT_GT(band.pixels, 1500);
    const auto hole = frame.count(350, 400, 450, 500, distanceWithin(400, 450, 0, 29.2f), black);
    EXPECT_EQ(hole.matching, hole.pixels) << "the ring's inside stays empty";
    const auto outside = frame.count(340, 390, 460, 510, distanceWithin(400, 450, 40.8f, 60), black);
    EXPECT_EQ(outside.matching, outside.pixels);

    const Rgba white{255, 255, 255, 255};
    // The box stops 10 pixels short of both line ends and is 280 wide and 20 high, so exactly 280
    // matches mean a line one pixel thick.
    const auto line = frame.count(110, 590, 390, 610, everywhere, white);
    EXPECT_EQ(line.matching, 280) << "one pixel row along the line";
    // y = 600 is the border between rows 599 and 600, so either may be the lit one.
    const auto lineRow = frame.count(110, 599, 390, 601, everywhere, white);
    EXPECT_EQ(lineRow.matching, 280);
}

TEST_F(ofRendererGLTest, LaterPrimitivesCoverEarlierOnesWhateverTheirDepth) {
    ofImage none;
    ofBackground(0, 255);
    ofSetColor(255, 0, 0);
    drawPlane(none, 800, 500, 100, 50);  // closer to the eye, so larger on screen
    ofSetColor(0, 255, 0);
    drawPlane(none, 800, 500, 0, 50);
    ofSetColor(255, 255, 255, 128);
    drawPlane(none, 800, 200, 0, 40);
    Frame frame;
    ASSERT_TRUE(frame.read());
    EXPECT_TRUE(Frame::near(frame.at(800, 500), {0, 255, 0, 255}));
    // The later plane ends at x = 825, so 827 can only be red if perspective enlarged the closer
    // one.
    EXPECT_TRUE(Frame::near(frame.at(827, 500), {255, 0, 0, 255})) << "the closer plane shows around the later one";
    // White at alpha 128 over black gives 255 * 128 / 255 = 128. Blending alpha with the same
    // factors as the colour would leave about 191 in the frame instead of 255.
    const Rgba half = frame.at(800, 200);
    EXPECT_TRUE(Frame::near(half, {128, 128, 128, 255}, 3)) << int(half.r);
    EXPECT_EQ(half.a, 255) << "blending keeps an opaque frame opaque";
}

TEST_F(ofRendererGLTest, BackgroundClearsToItsGrey) {
    ofImage none;
    ofSetColor(255, 0, 0);
    drawPlane(none, 500, 400, 0, 800);
    // The first plane is flushed and the second is still batched when the background comes, so the
    // clear has to remove both.
    ofFlushDrawing();
    drawPlane(none, 500, 400, 0, 800);
    ofBackground(60, 255);
    Frame frame;
    ASSERT_TRUE(frame.read());
    const auto grey = frame.count(0, 0, frame.width(), frame.height(), everywhere, {60, 60, 60, 255});
    EXPECT_EQ(grey.matching, grey.pixels);
}

TEST_F(ofRendererGLTest, StillCameraAfterSetupPerspectiveMatchesNoCamera) {
    ofImage image;
    ASSERT_TRUE(image.loadImage(quadrantImage()));
    drawScene(image);
    Frame plain;
    ASSERT_TRUE(plain.read());
    ofRendererFinishFrame();

    ofCamera camera;
    // setupPerspective must discard this move; if it survived, the second picture would be shifted
    // against the first.
    camera.move(ofVec3f(300, 0, 50));
    camera.setupPerspective(true, 60, 0, 0, glm::vec2(0, 0));
    camera.begin(ofGetCurrentViewport());
    drawScene(image);
    camera.end();
    Frame viewed;
    ASSERT_TRUE(viewed.read());

    int differing = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) differing += Frame::near(plain.at(x, y), viewed.at(x, y), 2) ? 0 : 1;
    }
    EXPECT_LE(differing, 20);
    // Two blank frames would also match each other, so this checks that the scene was really
    // drawn.
    EXPECT_TRUE(Frame::near(viewed.at(600, 200), {255, 255, 0, 255}));
}

TEST_F(ofRendererGLTest, MovedCameraShiftsThePicture) {
    ofImage none;
    ofCamera camera;
    camera.move(ofVec3f(100, -50, 0));
    ofBackground(0, 255);
    camera.begin(ofGetCurrentViewport());
    camera.move(ofVec3f(500, 500, 0));  // begin already took the placement: this shows next frame
    ofSetColor(255, 255, 0);
    drawPlane(none, 600, 200, 0, 60);
    camera.end();
    Frame frame;
    ASSERT_TRUE(frame.read());
    // The picture moves against the camera: (600, 200) minus (100, -50) is (500, 250), the centre
    // of this box.
    const auto moved = frame.count(470, 220, 530, 280, everywhere, {255, 255, 0, 255});
    EXPECT_EQ(moved.matching, 60 * 60);
    EXPECT_TRUE(Frame::near(frame.at(600, 200), black));
}

TEST_F(ofRendererGLTest, ImagesDecodedEarlierShowInANewContext) {
    ofImage image;
    ASSERT_TRUE(image.loadImage(quadrantImage()));
    // Destroying the window ends its GL context and the textures in it. The reload below must show
    // the image again without raising the decode count.
    window_.reset();
    window_.emplace();
    ASSERT_TRUE(window_->ready());
    const std::size_t decodes = ofGetImageDecodeCount();
    ofImage again;
    ASSERT_TRUE(again.loadImage(quadrantImage()));
    EXPECT_EQ(ofGetImageDecodeCount(), decodes);
    ofBackground(0, 255);
    ofSetColor(255, 255, 255);
    drawPlane(again, 200, 200, 0, 100);
    Frame frame;
    ASSERT_TRUE(frame.read());
    EXPECT_TRUE(Frame::near(frame.at(225, 225), {0, 0, 255, 255}));
    EXPECT_TRUE(Frame::near(frame.at(175, 175), {255, 255, 255, 255}));
}

// The shader evaluates the same arcs the renderer logs: every lit pixel lies on the 42-point strip of the
// curve, and the strip is lit along its whole length.
TEST_F(ofRendererGLTest, CurveLightsThePixelsOfItsStrip) {
    // d is (60, 30) and the normal (30, -60), so the control points are (321, 273) and (339, 357),
    // one on each side of the line from p to q. This S shape fits inside the box scanned below.
    const ofVec3f p(300, 300, 0), q(360, 330, 0), d = q - p, normal(d.y, -d.x, 0), middle = p + 0.5f * d;
    ofPolyline link;
    link.quadBezierTo(p, p + 0.1f * d + 0.5f * normal, middle, 20);
    link.quadBezierTo(middle, p + 0.9f * d - 0.5f * normal, q, 20);
    const strip_distance::Points strip(link.getVertices().begin(), link.getVertices().end());
    ofBackground(0, 255);
    ofSetColor(255, 255, 255);
    link.draw();
    Frame frame;
    ASSERT_TRUE(frame.read());
    // The wide tolerance counts faint edge pixels as unlit.
    const auto lit = [&](int x, int y) { return !Frame::near(frame.at(x, y), black, 40); };
    int litPixels = 0;
    for (int y = 250; y < 380; ++y) {
        for (int x = 250; x < 420; ++x) {
            if (!lit(x, y)) continue;
            ++litPixels;
            EXPECT_LE(strip_distance::toStrip(glm::vec3(x + 0.5f, y + 0.5f, 0), strip), 1.3f) << x << "," << y;
        }
    }
    // The ends are about 67 pixels apart, so a fully drawn curve lights more than 60. Without this
    // the distance check would pass on a black frame.
    EXPECT_GT(litPixels, 60);
    for (const glm::vec3& point : strip) {
        // One lit pixel in the 3 by 3 block around the point is enough, since rounding may put the
        // curve in a neighbouring pixel.
        bool near = false;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) near = near || lit(static_cast<int>(point.x) + dx, static_cast<int>(point.y) + dy);
        }
        EXPECT_TRUE(near) << "no lit pixel at " << point.x << "," << point.y;
    }
}

TEST(ofRendererWithoutContextTest, ReadbackFailsWithoutAContext) {
    ASSERT_FALSE(ofRendererIsReady());
    // Room for 2 by 2 pixels, filled with 7 so that any write would show.
    std::vector<std::uint8_t> bgra(16, 7);
    EXPECT_FALSE(ofReadFrameBGRA(bgra.data(), 2, 2));
    EXPECT_EQ(bgra, std::vector<std::uint8_t>(16, 7)) << "nothing is written";
}

}  // namespace
