#include "ofGLBackend.h"

#include <algorithm>
#include <cstddef>

namespace {

void attribute(GLuint index, GLint size, GLenum type, GLboolean normalized, std::size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, size, type, normalized, sizeof(ofVertex), reinterpret_cast<const void*>(offset));
}

}  // namespace

std::string ofGLBackend::contextError() {
    constexpr int required = 33;
    const int version = epoxy_gl_version();
    if (version == 0) return "no current OpenGL context";
    if (!epoxy_is_desktop_gl()) return "OpenGL ES is not supported";
    if (version >= required) return {};
    return "OpenGL 3.3 is needed, the context has " + std::to_string(version / 10) + "." +
           std::to_string(version % 10);
}

ofGLBackend::ofGLBackend() {
    glGenVertexArrays(1, &vertexArray_);
    glGenBuffers(1, &indexBuffer_);
    for (StreamBuffer& buffer : vertexBuffers_) glGenBuffers(1, &buffer.name);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    // Painter's order: later primitives cover earlier ones, whatever their depth.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // Destination alpha accumulates coverage so a frame cleared opaque stays opaque when read back.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (error().empty()) drawUnseenQuad();
}

// A driver builds what a draw needs at its first use, which holds that frame up (over a tenth of a second on
// a software driver): a fully transparent quad pays for it before the first frame, leaving no trace.
void ofGLBackend::drawUnseenQuad() {
    ofDrawBatch batch;
    batch.addQuad({glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(1, 1, 0)}, {}, 0.0f,
                  ofColor(0, 0, 0, 0));
    draw(batch, {}, glm::mat4(1.0f), ofRectangle{0, 0, 1, 1}, 1);
}

ofGLBackend::~ofGLBackend() {
    for (StreamBuffer& buffer : vertexBuffers_) glDeleteBuffers(1, &buffer.name);
    glDeleteBuffers(1, &indexBuffer_);
    glDeleteVertexArrays(1, &vertexArray_);
}

void ofGLBackend::clear(float gray, float alpha) {
    glClearColor(gray, gray, gray, alpha);
    glClear(GL_COLOR_BUFFER_BIT);
}

void ofGLBackend::draw(const ofDrawBatch& batch, const std::vector<std::shared_ptr<const ofTextureLayer>>& layers,
                       const glm::mat4& modelViewProjection, const ofRectangle& viewport, int windowHeight) {
    if (batch.empty()) return;
    glViewport(static_cast<GLint>(viewport.x), static_cast<GLint>(windowHeight - viewport.y - viewport.height),
               static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height));
    program_.use(modelViewProjection);
    images_.sync(layers);
    glBindVertexArray(vertexArray_);
    uploadVertices(batch.vertices());
    reserveIndices(batch.quadCount());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(batch.quadCount() * 6), GL_UNSIGNED_INT, nullptr);
}

// Writes into the least recently used of a few buffers, each keeping its size: neither a fresh allocation
// per frame (what orphaning costs on software drivers) nor a wait for the GPU to finish the last frame.
void ofGLBackend::uploadVertices(const std::vector<ofVertex>& vertices) {
    StreamBuffer& buffer = vertexBuffers_[nextVertexBuffer_];
    nextVertexBuffer_ = (nextVertexBuffer_ + 1) % vertexBuffers_.size();
    const std::size_t bytes = vertices.size() * sizeof(ofVertex);
    glBindBuffer(GL_ARRAY_BUFFER, buffer.name);
    if (bytes > buffer.bytes) {
        buffer.bytes = std::max(bytes, 2 * buffer.bytes);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(buffer.bytes), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices.data());
    // Attributes read from the buffer bound when they are pointed, so they follow the buffer in use.
    attribute(0, 3, GL_FLOAT, GL_FALSE, offsetof(ofVertex, position));
    attribute(1, 2, GL_FLOAT, GL_FALSE, offsetof(ofVertex, texcoord));
    attribute(2, 1, GL_FLOAT, GL_FALSE, offsetof(ofVertex, layer));
    attribute(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(ofVertex, color));
    attribute(4, 2, GL_FLOAT, GL_FALSE, offsetof(ofVertex, band));
}

// Every primitive is a quad, so the indices depend only on how many there are: written once per growth.
void ofGLBackend::reserveIndices(std::size_t quads) {
    if (quads <= indexedQuads_) return;
    indexedQuads_ = std::max(quads, 2 * indexedQuads_);
    std::vector<GLuint> indices;
    indices.reserve(indexedQuads_ * 6);
    for (GLuint first = 0; first < indexedQuads_ * 4; first += 4) {
        indices.insert(indices.end(), {first, first + 1, first + 2, first + 2, first + 1, first + 3});
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)), indices.data(),
                 GL_STATIC_DRAW);
}

void ofGLBackend::readPixels(std::vector<std::uint8_t>& rgba, int width, int height) {
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    rgba.resize(row * static_cast<std::size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL reads from the bottom row up.
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::swap_ranges(rgba.begin() + static_cast<std::ptrdiff_t>(top * row),
                         rgba.begin() + static_cast<std::ptrdiff_t>((top + 1) * row),
                         rgba.begin() + static_cast<std::ptrdiff_t>(bottom * row));
    }
}
