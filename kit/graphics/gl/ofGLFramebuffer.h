#pragma once

// An offscreen framebuffer of 8-bit RGBA pixels, bound for drawing and reading while it lives: frames of a run
// with no window are drawn here. Built while a context is current and destroyed before it goes.
class ofGLFramebuffer {
public:
    ofGLFramebuffer(int width, int height);
    ~ofGLFramebuffer();
    ofGLFramebuffer(const ofGLFramebuffer&) = delete;
    ofGLFramebuffer& operator=(const ofGLFramebuffer&) = delete;

    // False when the driver refused the framebuffer; drawing then goes nowhere.
    bool complete() const { return complete_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    unsigned int framebuffer_ = 0, colour_ = 0;
    int width_, height_;
    bool complete_ = false;
};
