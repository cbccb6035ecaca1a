// The frame's drawing state: the batch in painter's order, colour, image, view and viewport.
#include "graphics/ofRenderer.h"

#include "graphics/ofCamera.h"
#include "gl/ofGLBackend.h"
#include "graphics/ofGraphics.h"
#include "base/ofLog.h"

#include <algorithm>
#include <functional>

ofRenderer& ofRenderer::get() {
    static ofRenderer renderer;
    return renderer;
}

ofRenderer::ofRenderer() = default;
ofRenderer::~ofRenderer() = default;

void ofRenderer::setup() {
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
    ofLogError("ofRenderer") << "cannot draw without a window: " << error;
    return false;
}

void ofRenderer::plane(const glm::vec3& center, float width, float height, const glm::vec4& tex) {
    const glm::vec3 dx(0.5f * width, 0.0f, 0.0f), dy(0.0f, 0.5f * height, 0.0f);
    // Image pixels to the 0..1 of the layer, which holds the whole image whatever its size.
    const glm::vec4 t = bound_ ? tex / glm::vec4(bound_->width(), bound_->height(), bound_->width(), bound_->height())
                               : glm::vec4(0.0f);
    if (log_) log_->push_back({ofDrawnShape::Kind::Plane, color_, {center}, {width, height}, bound_ ? bound_->layer() : 0});
    batch_.addQuad({center - dx - dy, center + dx - dy, center - dx + dy, center + dx + dy},
                   {glm::vec2(t.x, t.y), glm::vec2(t.z, t.y), glm::vec2(t.x, t.w), glm::vec2(t.z, t.w)},
                   bound_ ? static_cast<float>(bound_->layer()) : 0.0f, color_);
}

void ofRenderer::segment(const glm::vec3& from, const glm::vec3& to) {
    if (log_) log_->push_back({ofDrawnShape::Kind::Strip, color_, {from, to}, {}, 0});
    batch_.addSegment(from, to, color_);
}

void ofRenderer::strip(const std::vector<ofVec3f>& points) {
    if (log_) log_->push_back({ofDrawnShape::Kind::Strip, color_, {points.begin(), points.end()}, {}, 0});
    for (std::size_t i = 1; i < points.size(); ++i) batch_.addSegment(points[i - 1], points[i], color_);
}

// Pairs the circles from the outermost in: each pair bounds a band; an odd one out is a filled disk.
void ofRenderer::evenOddCircles(const glm::vec3& center, const std::vector<float>& radii, const ofColor& fill) {
    if (log_ && !radii.empty()) log_->push_back({ofDrawnShape::Kind::Bands, fill, {center}, radii, 0});
    sorted_.assign(radii.begin(), radii.end());
    std::sort(sorted_.begin(), sorted_.end(), std::greater<float>());
    for (std::size_t i = 0; i < sorted_.size(); i += 2) {
        const float inner = i + 1 < sorted_.size() ? sorted_[i + 1] : 0.0f;
        batch_.addBand(center, inner, sorted_[i], fill);
    }
}

void ofRenderer::background(int gray, int alpha) {
    batch_.clear();
    if (gl_) gl_->clear(static_cast<float>(gray) / 255.0f, static_cast<float>(alpha) / 255.0f);
}

void ofRenderer::beginView(const glm::mat4& modelViewProjection, const ofRectangle& viewport) {
    flush();
    camera_ = View{modelViewProjection, viewport};
}

void ofRenderer::endView() {
    flush();
    camera_.reset();
}

ofRenderer::View ofRenderer::windowView() const {
    const ofRectangle viewport = ofGetCurrentViewport();
    return {ofCamera().getModelViewProjection(viewport), viewport};
}

void ofRenderer::flush() {
    if (batch_.empty()) return;
    if (gl_) {
        const View view = camera_ ? *camera_ : windowView();
        const float scale = viewport_.pixelScale;
        const ofRectangle pixels{view.viewport.x * scale, view.viewport.y * scale, view.viewport.width * scale,
                                 view.viewport.height * scale};
        gl_->draw(batch_.vertices(), images_.layers(), view.modelViewProjection, pixels, viewport_.pixelHeight());
    }
    ++frame_.drawCalls;
    frame_.vertices += batch_.vertices().size();
    batch_.clear();
}

void ofRenderer::finishFrame() {
    flush();
    lastFrame_ = frame_;
    frame_ = {};
    bound_ = nullptr;
    camera_.reset();
}

bool ofRenderer::readFrameBGRA(std::uint8_t* bgra, int width, int height) {
    if (!gl_ || width <= 0 || height <= 0) return false;
    flush();
    gl_->readPixelsBGRA(bgra, width, height);
    return true;
}

void ofLogDrawing(ofDrawLog* log) { ofRenderer::get().setDrawLog(log); }

void ofRendererSetup() { ofRenderer::get().setup(); }
void ofRendererShutdown() { ofRenderer::get().shutdown(); }
bool ofRendererIsReady() { return ofRenderer::get().isReady(); }
void ofRendererFinishFrame() { ofRenderer::get().finishFrame(); }
bool ofRendererDrawOffscreen() { return ofRenderer::get().drawOffscreen(); }
void ofFlushDrawing() { ofRenderer::get().flush(); }
ofRenderStats ofGetLastFrameStats() { return ofRenderer::get().lastFrameStats(); }
bool ofReadFrameBGRA(std::uint8_t* bgra, int width, int height) {
    return ofRenderer::get().readFrameBGRA(bgra, width, height);
}
std::size_t ofGetImageDecodeCount() { return ofRenderer::get().images().decodeCount(); }
