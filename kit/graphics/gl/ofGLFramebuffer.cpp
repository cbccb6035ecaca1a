// The offscreen framebuffer every frame is drawn into, and its copy into a window.
#include "gl/ofGLFramebuffer.h"

#include <epoxy/gl.h>

// Makes a framebuffer with a colour buffer and no depth, and leaves it bound for drawing and
// reading.
ofGLFramebuffer::ofGLFramebuffer(int width, int height) : width_(width), height_(height) {
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(1, &colour_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

ofGLFramebuffer::~ofGLFramebuffer() {
    // Hands drawing back to the window's framebuffer.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &colour_);
    glDeleteFramebuffers(1, &framebuffer_);
}

void ofGLFramebuffer::showInWindow(int width, int height) const {
    // Only the drawing side moves to the window; reading stays on this framebuffer, bound since
    // construction, and so supplies the blit's source.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // When the sizes differ the image is stretched to fit.
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}
