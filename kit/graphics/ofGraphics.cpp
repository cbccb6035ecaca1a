// The kit's immediate drawing calls: background, colour, line, viewport.
#include "graphics/ofGraphics.h"

#include "graphics/ofRenderer.h"

#include <algorithm>
#include <cstdint>

namespace {
// Passes the drawing calls straight to the one renderer and keeps no state here. Integer channels
// are first limited to 0..255, so 300 becomes 255, where a bare cast would wrap it to 44.
std::uint8_t channel(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }
}  // namespace

void ofBackground(int gray, int alpha) { ofRenderer::get().background(channel(gray), channel(alpha)); }

void ofSetColor(const ofColor& color) { ofRenderer::get().setColor(color); }

void ofSetColor(int red, int green, int blue, int alpha) {
    ofRenderer::get().setColor(ofColor(channel(red), channel(green), channel(blue), channel(alpha)));
}

void ofLine(const ofVec3f& from, const ofVec3f& to) { ofRenderer::get().segment(from, to); }

// Only the size comes from the renderer's viewport; the origin is given as 0, 0.
ofRectangle ofGetCurrentViewport() {
    const ofViewport& viewport = ofRenderer::get().viewport();
    return {0.0f, 0.0f, static_cast<float>(viewport.width), static_cast<float>(viewport.height)};
}
