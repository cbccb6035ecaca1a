#pragma once

#include "gl/ofGLFramebuffer.h"
#include "gl/ofShaderProgram.h"
#include "gl/ofTextureArray.h"
#include "gl/ofPrimitive.h"
#include "math/ofRectangle.h"

#include <glm/mat4x4.hpp>

#include <array>
#include <optional>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Everything the renderer keeps on the GPU. Built while a context is current and destroyed before it goes.
class ofGLBackend {
public:
    // Why the current context cannot host a backend; empty when it can. Check before constructing one.
    static std::string contextError();

    ofGLBackend();
    ~ofGLBackend();
    ofGLBackend(const ofGLBackend&) = delete;
    ofGLBackend& operator=(const ofGLBackend&) = delete;

    // Empty when the backend can draw; otherwise why not. A backend that cannot draw must not be used.
    const std::string& error() const { return program_.error(); }

    void clear(float gray, float alpha);
    // Quads one draw call can take on this driver (the size of its buffer textures).
    std::size_t maxQuads() const { return maxQuads_; }
    // One draw call for the whole stream: `quads` words (at most maxQuads) naming `primitives`.
    // `viewport` is in framebuffer pixels from the top-left corner.
    void draw(const std::vector<ofPrimitive>& primitives, const std::vector<std::uint32_t>& quads,
              const std::vector<std::shared_ptr<const ofTextureLayer>>& layers, const glm::mat4& modelViewProjection,
              const ofRectangle& viewport, int framebufferHeight);
    // Draws into an offscreen framebuffer of this size from now on (made again when the size changes), and reads
    // frames back from it. False, with the reason in `error`, when the driver refuses it.
    bool drawOffscreen(int width, int height, std::string& error);
    // Copies the offscreen framebuffer into the window's of this size, then draws offscreen again.
    void showInWindow(int width, int height);
    // Copies the framebuffer into `bgra`: width * height pixels of four bytes in blue, green, red, alpha order,
    // top row first, alpha 255 whatever the framebuffer holds, so a window's frames and offscreen frames agree.
    // BGRA is the window's own order, so the driver copies without swizzling.
    void readPixelsBGRA(std::uint8_t* bgra, int width, int height);

private:
    // A buffer the shader reads as a texture of `format` texels.
    struct TextureBuffer {
        unsigned int buffer = 0, texture = 0;
        std::size_t bytes = 0;
        void create(unsigned int format);
        void destroy();
        // Writes `size` bytes at the start and binds the texture to `unit`.
        void upload(const void* data, std::size_t size, int unit);
    };
    struct Stream {
        TextureBuffer primitives, quads;
    };
    // Draws that may still be in flight when a stream comes round to be written again.
    static constexpr std::size_t streamCount = 3;

    void drawUnseenQuad();
    void uploadStream(const std::vector<ofPrimitive>& primitives, const std::vector<std::uint32_t>& quads);
    void reserveIndices(std::size_t quads);

    ofShaderProgram program_;
    std::optional<ofGLFramebuffer> offscreen_;
    ofTextureArray images_;
    unsigned int vertexArray_ = 0, indexBuffer_ = 0;
    std::array<Stream, streamCount> streams_;
    std::size_t nextStream_ = 0, indexedQuads_ = 0, maxQuads_ = 0;
};
