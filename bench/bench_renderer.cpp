// Building and uploading one frame of the scene the program draws at its busiest: 1,000 textured balls,
// three rings each and eight links each, straight or curved. Arg 1 runs on a hidden GL 3.3 window (when
// a display is available), arg 0 on the CPU-only path, which measures batching alone.
#include "GraphicsTestSupport.h"

#include "graphics/ofGraphics.h"
#include "graphics/ofImage.h"
#include "graphics/ofPath.h"
#include "graphics/ofPlanePrimitive.h"
#include "graphics/ofPolyline.h"
#include "graphics/ofRenderer.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <random>
#include <vector>

namespace {

constexpr int ballCount = 1000, ringsPerBall = 3, linksPerBall = 8, imageCount = 4;

struct Ball {
    ofVec3f position;
    float side;
    int image;
    ofColor tint;
    std::vector<ofPath> rings;
};

class Scene {
public:
    Scene() {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> x(0, 1024), y(0, 768), side(30, 50);
        for (int i = 0; i < imageCount; ++i) {
            const std::string path = folder_.file("ball" + std::to_string(i) + ".png");
            writeSolidPng(path, 64, 64, {255, static_cast<std::uint8_t>(60 * i), 128, 255});
            images_[i].loadImage(path);
        }
        for (int i = 0; i < ballCount; ++i) {
            Ball ball{ofVec3f(x(random), y(random), 0), side(random), i % imageCount,
                      ofColor(static_cast<std::uint8_t>(i), 128, 200), {}};
            for (int r = 1; r <= ringsPerBall; ++r) {
                ofPath ring;
                ring.circle(ball.position, 10.0f * r + 2);
                ring.circle(ball.position, 10.0f * r - 2);
                ring.setFillColor(ofColor(255, 255, 255));
                ball.rings.push_back(ring);
            }
            balls_.push_back(std::move(ball));
        }
    }

    void drawBall(const Ball& ball) const {
        const ofImage& image = images_[ball.image];
        ofPlanePrimitive plane;
        plane.set(ball.side, ball.side);
        plane.setPosition(ball.position);
        plane.mapTexCoords(0, 0, image.getWidth(), image.getHeight());
        image.bind();
        ofSetColor(ball.tint);
        plane.draw();
        image.unbind();
        for (const ofPath& ring : ball.rings) ring.draw();
    }

    // Each ball links to the next eight, as each pair is drawn once from its earlier ball.
    template <typename DrawLink>
    void drawFrame(DrawLink&& drawLink) const {
        ofBackground(0, 255);
        for (std::size_t i = 0; i < balls_.size(); ++i) {
            drawBall(balls_[i]);
            ofSetColor(255, 255, 255);
            for (int k = 1; k <= linksPerBall; ++k) drawLink(balls_[i].position, balls_[(i + k) % balls_.size()].position);
        }
        ofRendererFinishFrame();
    }

private:
    ScratchFolder folder_;
    ofImage images_[imageCount];
    std::vector<Ball> balls_;
};

// The double arc of a curved link, through the midpoint, 41 segments.
class CurvedLink {
public:
    void operator()(const ofVec3f& p, const ofVec3f& q) {
        const ofVec3f d = q - p, n(d.y, -d.x, 0), m = p + 0.5f * d;
        line_.clear();
        line_.quadBezierTo(p, p + 0.1f * d + 0.5f * n, m, 20);
        line_.quadBezierTo(m, p + 0.9f * d - 0.5f * n, q, 20);
        line_.draw();
    }

private:
    ofPolyline line_;
};

template <typename DrawLink>
void runFrames(benchmark::State& state, DrawLink drawLink) {
    std::optional<HiddenGLWindow> window;
    if (state.range(0) != 0) {
        window.emplace();
        if (!window->ready()) {
            state.SkipWithError("no OpenGL 3.3 context");
            return;
        }
    }
    const Scene scene;
    scene.drawFrame(drawLink);  // warm-up: uploads the images, sizes the buffers
    for (auto _ : state) scene.drawFrame(drawLink);
    const ofRenderStats stats = ofGetLastFrameStats();
    state.counters["drawCalls"] = stats.drawCalls;
    state.counters["vertices"] = static_cast<double>(stats.vertices);
}

void BM_FrameStraightLinks(benchmark::State& state) {
    runFrames(state, [](const ofVec3f& p, const ofVec3f& q) { ofLine(p, q); });
}

void BM_FrameCurvedLinks(benchmark::State& state) { runFrames(state, CurvedLink()); }

BENCHMARK(BM_FrameStraightLinks)->ArgName("context")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameCurvedLinks)->ArgName("context")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
