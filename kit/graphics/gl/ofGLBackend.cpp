// The only code that draws with OpenGL: the stream's buffers, the one draw call per batch, and the frame readback.
#include "gl/ofGLBackend.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Whole texels of the stream a buffer texture can hold on this driver (at least 65,536 by the standard).
std::size_t bufferTextureTexels() {
    GLint texels = 0;
    glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &texels);
    return static_cast<std::size_t>(std::max(texels, 65536));
}

// Mesa can hand the rows over top first, which saves a pass over the frame on the CPU.
bool driverFlipsRows() {
    static const bool present = epoxy_has_gl_extension("GL_MESA_pack_invert");
    return present;
}

// Through a small buffer on the stack, so that memcpy moves whole blocks: swapping byte by byte costs some
// 3 ms a 1024x768 frame, this 0.1 ms.
void swapRows(std::uint8_t* upper, std::uint8_t* lower, std::size_t rowBytes) {
    std::uint8_t block[4096];
    for (std::size_t done = 0; done < rowBytes; done += sizeof block) {
        const std::size_t bytes = std::min(sizeof block, rowBytes - done);
        std::memcpy(block, upper + done, bytes);
        std::memcpy(upper + done, lower + done, bytes);
        std::memcpy(lower + done, block, bytes);
    }
}

void flipRows(std::uint8_t* pixels, std::size_t rowBytes, int height) {
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::uint8_t* upper = pixels + static_cast<std::size_t>(top) * rowBytes;
        swapRows(upper, pixels + static_cast<std::size_t>(bottom) * rowBytes, rowBytes);
    }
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
    for (Stream& stream : streams_) {
        stream.primitives.create(GL_RGBA32UI);
        stream.quads.create(GL_R32UI);
    }
    // Three texels a primitive, and a quad per primitive at the least.
    maxQuads_ = std::min<std::size_t>(bufferTextureTexels() / 3, ofQuadWord::maxPrimitives);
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
    const std::vector<ofPrimitive> plane{{glm::vec4(0.5f, 0.5f, 0.0f, 0.0f), glm::vec4(0.5f), glm::vec4(0.0f)}};
    draw(plane, {ofQuadWord::make(0, ofPrimitive::Kind::Plane, 0)}, {}, glm::mat4(1.0f), ofRectangle{0, 0, 1, 1}, 1);
}

void ofGLBackend::TextureBuffer::create(unsigned int format) {
    glGenBuffers(1, &buffer);
    glGenTextures(1, &texture);
    glBindBuffer(GL_TEXTURE_BUFFER, buffer);
    glBindTexture(GL_TEXTURE_BUFFER, texture);
    glTexBuffer(GL_TEXTURE_BUFFER, format, buffer);
}

void ofGLBackend::TextureBuffer::destroy() {
    glDeleteTextures(1, &texture);
    glDeleteBuffers(1, &buffer);
}

// Keeps its size from frame to frame: no fresh allocation per frame (what orphaning costs on software drivers).
void ofGLBackend::TextureBuffer::upload(const void* data, std::size_t size, int unit) {
    glBindBuffer(GL_TEXTURE_BUFFER, buffer);
    if (size > bytes) {
        bytes = std::max(size, 2 * bytes);
        glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(size), data);
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_BUFFER, texture);
}

ofGLBackend::~ofGLBackend() {
    for (Stream& stream : streams_) {
        stream.primitives.destroy();
        stream.quads.destroy();
    }
    glDeleteBuffers(1, &indexBuffer_);
    glDeleteVertexArrays(1, &vertexArray_);
}

void ofGLBackend::clear(float gray, float alpha) {
    glClearColor(gray, gray, gray, alpha);
    glClear(GL_COLOR_BUFFER_BIT);
}

void ofGLBackend::draw(const std::vector<ofPrimitive>& primitives, const std::vector<std::uint32_t>& quads,
                       const std::vector<std::shared_ptr<const ofTextureLayer>>& layers,
                       const glm::mat4& modelViewProjection, const ofRectangle& viewport, int framebufferHeight) {
    if (quads.empty()) return;
    const std::size_t quadCount = quads.size();
    glViewport(static_cast<GLint>(viewport.x), static_cast<GLint>(framebufferHeight - viewport.y - viewport.height),
               static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height));
    program_.use(modelViewProjection);
    images_.sync(layers);
    glBindVertexArray(vertexArray_);
    uploadStream(primitives, quads);
    reserveIndices(quadCount);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quadCount * 6), GL_UNSIGNED_INT, nullptr);
}

// Writes into the least recently used of a few sets of buffers: no wait for the GPU to finish the last frame.
void ofGLBackend::uploadStream(const std::vector<ofPrimitive>& primitives, const std::vector<std::uint32_t>& quads) {
    Stream& stream = streams_[nextStream_];
    nextStream_ = (nextStream_ + 1) % streams_.size();
    stream.primitives.upload(primitives.data(), primitives.size() * sizeof(ofPrimitive), ofShaderProgram::primitiveUnit);
    stream.quads.upload(quads.data(), quads.size() * sizeof(std::uint32_t), ofShaderProgram::quadUnit);
    glActiveTexture(GL_TEXTURE0 + ofShaderProgram::imageUnit);
}

// Quad q is drawn from the vertices 4q..4q+3, so the indices depend only on how many quads there are: written
// once per growth.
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

bool ofGLBackend::drawOffscreen(int width, int height, std::string& error) {
    if (offscreen_ && offscreen_->width() == width && offscreen_->height() == height) return true;
    offscreen_.reset();
    offscreen_.emplace(width, height);
    if (offscreen_->complete()) return true;
    error = "the driver refuses an offscreen framebuffer of " + std::to_string(width) + "x" + std::to_string(height);
    offscreen_.reset();
    return false;
}

void ofGLBackend::showInWindow(int width, int height) {
    if (!offscreen_) return;
    offscreen_->showInWindow(width, height);
}

void ofGLBackend::readPixelsBGRA(std::uint8_t* bgra, int width, int height) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (driverFlipsRows()) {
        glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
        glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
        // Left on, it would also turn every later read upside down.
        glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
    } else {
        glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
        flipRows(bgra, static_cast<std::size_t>(width) * 4, height);
    }
    // The frame is opaque whatever the blending left in the alpha. Set here rather than by an alpha-only clear,
    // which llvmpipe pays for with memory that grows with every frame.
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    for (std::size_t alpha = 3; alpha < bytes; alpha += 4) bgra[alpha] = 255;
}
