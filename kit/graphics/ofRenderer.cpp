// The frame's drawing state: the batch in painter's order, colour, image, view and viewport.
#include "graphics/ofRenderer.h"

#include "base/ofLog.h"
#include "gl/ofGLBackend.h"
#include "graphics/ofViewpoint.h"

#include <algorithm>
#include <functional>

// Collects planes, segments, arcs and bands into one batch and hands it to the GL backend when the
// view changes, the batch is full, pixels are read or the frame ends. A batch is drawn with a
// single view, which is why both ends of a camera view flush first. Without a backend, or with
// rasterizing off, a flush still counts and empties the batch. The free functions at the end
// forward to the single shared instance.
ofRenderer& ofRenderer::get() {
    static ofRenderer renderer;
    return renderer;
}

// Defined here, where ofGLBackend is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
ofRenderer::ofRenderer() = default;
ofRenderer::~ofRenderer() = default;

void ofRenderer::setup() {
    // The old backend is destroyed before a new one is built; the image cache is left alone, so
    // setting up again decodes nothing twice.
    gl_.reset();
    std::string error = ofGLBackend::contextError();
    if (error.empty()) {
        gl_ = std::make_unique<ofGLBackend>();
        error = gl_->error();
    }
    if (error.empty()) return;
    gl_.reset();
    ofLogError("ofRenderer") << "cannot draw with OpenGL, drawing nothing: " << error;
}

void ofRenderer::shutdown() { gl_.reset(); }

bool ofRenderer::drawOffscreen() {
    if (!gl_) return false;
    std::string error;
    if (gl_->drawOffscreen(viewport_.pixelWidth(), viewport_.pixelHeight(), error)) return true;
    ofLogError("ofRenderer") << "cannot draw offscreen: " << error;
    return false;
}

void ofRenderer::showInWindow(int width, int height) {
    if (gl_) gl_->showInWindow(width, height);
}

// With a 200 x 100 image bound, the pixel corners (50, 0, 100, 100) become (0.25, 0, 0.5, 1). With
// none bound the division is skipped and layer 0 is used.
void ofRenderer::plane(const glm::vec3& center, float width, float height, const glm::vec4& tex) {
    // Image pixels to the 0..1 of the layer, which holds the whole image whatever its size.
    const glm::vec4 t = bound_ ? tex / glm::vec4(bound_->width(), bound_->height(), bound_->width(), bound_->height())
                               : glm::vec4(0.0f);
    if (log_) log_->push_back({ofDrawnShape::Kind::Plane, color_, {center}, {width, height}, bound_ ? bound_->layer() : 0});
    makeRoom(1);
    batch_.addPlane(center, glm::vec2(width, height), t, bound_ ? bound_->layer() : 0, color_);
}

void ofRenderer::segment(const glm::vec3& from, const glm::vec3& to) {
    if (log_) log_->push_back({ofDrawnShape::Kind::Strip, color_, {from, to}, {}, 0});
    makeRoom(1);
    batch_.addSegment(from, to, color_);
}

void ofRenderer::arcs(const std::vector<ofQuadArc>& arcs) {
    if (log_) logArcs(arcs);
    for (std::size_t i = 0; i < arcs.size(); ++i) {
        // Joins the previous arc's end to this one's start, unless they are exactly equal. Points
        // from addVertex are drawn through these joins alone: A then B gives one segment, and a
        // lone point gives nothing.
        if (i > 0 && arcs[i - 1].to != arcs[i].from) {
            makeRoom(1);
            batch_.addSegment(arcs[i - 1].to, arcs[i].from, color_);
        }
        if (arcs[i].resolution <= 0) continue;
        const int steps = stepsOf(arcs[i]);
        makeRoom(static_cast<std::size_t>(steps));
        batch_.addArc(arcs[i], steps, color_);
    }
}

int ofRenderer::stepsOf(const ofQuadArc& arc) const {
    // For an arc of 100 steps with |from - 2 control + to| = 100, the window view needs 8 pieces
    // at a tolerance of 0.5; under a camera it keeps all 100.
    return camera_ ? arc.resolution : arc.stepsWithin(ofCurveTolerance);
}

// The strip as it is drawn: each arc at the steps the shader evaluates it at.
void ofRenderer::logArcs(const std::vector<ofQuadArc>& arcs) {
    ofDrawnShape strip{ofDrawnShape::Kind::Strip, color_, {}, {}, 0};
    for (const ofQuadArc& arc : arcs) {
        // Zero steps still runs the loop below once, logging the single point `from`.
        const int steps = arc.resolution > 0 ? stepsOf(arc) : 0;
        for (int step = 0; step <= steps; ++step) strip.points.push_back(arc.at(step, steps));
    }
    log_->push_back(std::move(strip));
}

void ofRenderer::makeRoom(std::size_t quads) {
    // Flushing before the addition keeps painter's order, since the earlier quads are drawn first.
    // Without a backend there is no limit and the batch simply grows.
    if (gl_ && batch_.quadCount() + quads > gl_->maxQuads()) flush();
}

// Pairs the circles from the outermost in: each pair bounds a band; an odd one out is a filled disk.
void ofRenderer::evenOddCircles(const glm::vec3& center, const std::vector<float>& radii, const ofColor& fill) {
    if (log_ && !radii.empty()) log_->push_back({ofDrawnShape::Kind::Bands, fill, {center}, radii, 0});
    sorted_.assign(radii.begin(), radii.end());
    std::sort(sorted_.begin(), sorted_.end(), std::greater<float>());
    for (std::size_t i = 0; i < sorted_.size(); i += 2) {
        // Radii 1, 3, 2 sort to 3, 2, 1: a band from 2 to 3, then a disk from 0 to 1.
        const float inner = i + 1 < sorted_.size() ? sorted_[i + 1] : 0.0f;
        makeRoom(ofQuadWord::maxPieces);
        batch_.addBand(center, inner, sorted_[i], fill);
    }
}

void ofRenderer::background(int gray, int alpha) {
    // Dropped quads never reach flush, so they are missing from the frame's counters too.
    batch_.clear();
    if (gl_ && rasterizing_) gl_->clear(static_cast<float>(gray) / 255.0f, static_cast<float>(alpha) / 255.0f);
}

void ofRenderer::beginView(const glm::mat4& modelViewProjection, const ofRectangle& viewport) {
    flush();
    camera_ = View{modelViewProjection, viewport};
}

void ofRenderer::endView() {
    // Must come before the camera is reset, or the quads batched under it would be drawn through
    // the window view.
    flush();
    camera_.reset();
}

// Without a camera the window is seen as a default camera sees it.
ofRenderer::View ofRenderer::windowView() const {
    const auto width = static_cast<float>(viewport_.width), height = static_cast<float>(viewport_.height);
    const ofRectangle viewport{0.0f, 0.0f, width, height};
    return {ofViewpoint::facingWindow(width, height).modelViewProjection(viewport), viewport};
}

void ofRenderer::flush() {
    if (batch_.empty()) return;
    if (gl_ && rasterizing_) {
        const View view = camera_ ? *camera_ : windowView();
        const float scale = viewport_.pixelScale;
        // Views are laid out in logical pixels and the backend gets framebuffer pixels: at a scale
        // of 2, a width of 800 becomes 1600.
        const ofRectangle pixels{view.viewport.x * scale, view.viewport.y * scale, view.viewport.width * scale,
                                 view.viewport.height * scale};
        gl_->draw(batch_.primitives(), batch_.quads(), images_.layers(), view.modelViewProjection, pixels,
                  viewport_.pixelHeight());
    }
    ++frame_.drawCalls;
    // Read before the batch is cleared; 3 quads count as 12 vertices.
    frame_.vertices += 4 * batch_.quadCount();
    batch_.clear();
}

void ofRenderer::finishFrame() {
    flush();
    // The flush above still adds to frame_, so the counters are saved only after it. Colour and
    // viewport carry over into the next frame.
    lastFrame_ = frame_;
    frame_ = {};
    bound_ = nullptr;
    camera_.reset();
}

bool ofRenderer::readFrameBGRA(std::uint8_t* bgra, int width, int height) {
    if (!gl_ || !rasterizing_ || width <= 0 || height <= 0) return false;
    flush();
    gl_->readPixelsBGRA(bgra, width, height);
    return true;
}

// The log is not owned and has to outlive its use here; null turns logging off.
void ofLogDrawing(ofDrawLog* log) { ofRenderer::get().setDrawLog(log); }

void ofRendererSetup() { ofRenderer::get().setup(); }
void ofRendererShutdown() { ofRenderer::get().shutdown(); }
bool ofRendererIsReady() { return ofRenderer::get().isReady(); }
void ofRendererFinishFrame() { ofRenderer::get().finishFrame(); }
bool ofRendererDrawOffscreen() { return ofRenderer::get().drawOffscreen(); }
void ofRendererShowInWindow(int width, int height) { ofRenderer::get().showInWindow(width, height); }
void ofFlushDrawing() { ofRenderer::get().flush(); }
ofRenderStats ofGetLastFrameStats() { return ofRenderer::get().lastFrameStats(); }
bool ofReadFrameBGRA(std::uint8_t* bgra, int width, int height) {
    return ofRenderer::get().readFrameBGRA(bgra, width, height);
}
std::size_t ofGetImageDecodeCount() { return ofRenderer::get().images().decodeCount(); }
void ofRendererSetRasterizing(bool rasterizing) { ofRenderer::get().setRasterizing(rasterizing); }
bool ofRendererIsRasterizing() { return ofRenderer::get().isRasterizing(); }
