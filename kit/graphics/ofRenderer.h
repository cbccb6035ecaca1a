#pragma once

// The one renderer of the current window: drawing state, the batch of quads and its flush to the GL backend.

#include "math/ofColor.h"
#include "graphics/ofDrawBatch.h"
#include "graphics/ofDrawLog.h"
#include "graphics/ofImageCache.h"
#include "graphics/ofQuadArc.h"
#include "graphics/ofViewport.h"
#include "math/ofRectangle.h"
#include "math/ofVec3f.h"

#include <glm/mat4x4.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct ofRenderStats {
    int drawCalls = 0;
    std::size_t vertices = 0;  // four per quad: every primitive is drawn as quads
};

// How far, in pixels, a curve drawn with fewer pieces may stray from the strip its points make.
constexpr float ofCurveTolerance = 0.5f;

// Frame-loop hooks. Without a GL context everything still records into the batch and a flush only counts
// and clears, so scenes run (and are tested) without a GPU.

// After a GL context has been made current: shaders, buffers and the image array. On failure logs one line
// and keeps drawing on the CPU only.
void ofRendererSetup();
// Before the GL context goes.
void ofRendererShutdown();
// True between a successful ofRendererSetup and ofRendererShutdown.
bool ofRendererIsReady();
// After the frame's drawing, before the buffer swap: flushes, records the frame's counters and resets the
// per-frame state (bound image, camera).
void ofRendererFinishFrame();
// Draws into an offscreen target of the viewport's pixel size, made again when that changes. Frames are read back
// from it, so what a reader gets does not depend on whether a window is shown, covered or being raised. False,
// with one log line, when the driver cannot give one.
bool ofRendererDrawOffscreen();
// Copies the offscreen target into the window's framebuffer of this size in pixels, before the buffer swap.
void ofRendererShowInWindow(int width, int height);
// Draws what is batched now, e.g. before the frame's pixels are read.
void ofFlushDrawing();
// Counters of the last finished frame.
ofRenderStats ofGetLastFrameStats();
// Draws what is batched, then copies the frame's pixels into `bgra`: width * height pixels of four bytes in
// blue, green, red, alpha order, top row first. False, leaving `bgra` untouched, without a ready renderer.
bool ofReadFrameBGRA(std::uint8_t* bgra, int width, int height);
// How many image files have been read and decoded since the process started.
std::size_t ofGetImageDecodeCount();
// Whether frames reach the GL backend. Off, a frame is still drawn through the renderer, every primitive counted as
// before, but nothing is rasterized and there are no pixels to read: a frame skipped past costs only its CPU side.
void ofRendererSetRasterizing(bool rasterizing);
bool ofRendererIsRasterizing();

class ofGLBackend;

// The drawing state of the kit's one window: the frame's batch in painter's order, the current colour,
// image and projection, the image cache, and the GPU side while a context exists. The kit's primitives
// draw through it; a frame is one draw call per projection.
class ofRenderer {
public:
    static ofRenderer& get();

    ofRenderer();
    ~ofRenderer();
    ofRenderer(const ofRenderer&) = delete;
    ofRenderer& operator=(const ofRenderer&) = delete;

    void setup();
    void shutdown();
    bool isReady() const { return gl_ != nullptr; }
    void setRasterizing(bool rasterizing) { rasterizing_ = rasterizing; }
    bool isRasterizing() const { return rasterizing_; }

    void setViewport(const ofViewport& viewport) { viewport_ = viewport; }
    bool drawOffscreen();
    void showInWindow(int width, int height);
    const ofViewport& viewport() const { return viewport_; }

    void setColor(const ofColor& color) { color_ = color; }
    // Null binds nothing: quads then show the white layer, i.e. the plain colour. The layer must outlive the
    // binding; layers of the image cache live as long as the process.
    void bind(const ofTextureLayer* layer) { bound_ = layer; }

    // A quad in the x-y plane around `center`, texture coordinates in pixels of the bound image.
    void plane(const glm::vec3& center, float width, float height, const glm::vec4& texLeftTopRightBottom);
    void segment(const glm::vec3& from, const glm::vec3& to);
    // An open strip through the points of `arcs` in order, each arc's last point joined to the next one's first.
    // Seen through the window's own view, an arc is drawn with the fewest straight pieces that keep within
    // ofCurveTolerance of its strip (a camera may bring the stage nearer: there every arc gets its resolution).
    void arcs(const std::vector<ofQuadArc>& arcs);
    // Circles around `center` filled by the even-odd rule (radii by their size, in any order), each band one quad.
    void evenOddCircles(const glm::vec3& center, const std::vector<float>& radii, const ofColor& fill);

    // A clear: what is batched but not drawn yet is dropped.
    void background(int gray, int alpha);
    // Everything batched from now until endView is seen through `modelViewProjection`.
    void beginView(const glm::mat4& modelViewProjection, const ofRectangle& viewport);
    void endView();

    void flush();
    void finishFrame();
    ofRenderStats lastFrameStats() const { return lastFrame_; }
    bool readFrameBGRA(std::uint8_t* bgra, int width, int height);

    void setDrawLog(ofDrawLog* log) { log_ = log; }

    ofImageCache& images() { return images_; }
    // What is batched and not yet flushed, for inspection.
    const ofDrawBatch& batch() const { return batch_; }

private:
    struct View {
        glm::mat4 modelViewProjection;
        ofRectangle viewport;
    };
    View windowView() const;
    int stepsOf(const ofQuadArc& arc) const;
    void logArcs(const std::vector<ofQuadArc>& arcs);
    // Draws what is batched when `quads` more would not fit in one draw call.
    void makeRoom(std::size_t quads);

    ofDrawBatch batch_;
    ofImageCache images_;
    std::unique_ptr<ofGLBackend> gl_;
    bool rasterizing_ = true;
    ofViewport viewport_;
    ofColor color_;
    const ofTextureLayer* bound_ = nullptr;
    std::optional<View> camera_;
    ofDrawLog* log_ = nullptr;
    ofRenderStats frame_, lastFrame_;
    // Reused by evenOddCircles to sort radii without allocating each frame.
    std::vector<float> sorted_;
};
