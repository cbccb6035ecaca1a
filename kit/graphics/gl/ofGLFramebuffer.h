#pragma once

// An offscreen framebuffer of 8-bit RGBA pixels, bound for drawing and reading while it lives: every frame is
// drawn here, and a window shows it by a copy. Built while a context is current and destroyed before it goes.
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
    // Copies the pixels into the window's framebuffer of this size, then binds this one again.
    void showInWindow(int width, int height) const;

private:
    unsigned int framebuffer_ = 0, colour_ = 0;
    int width_, height_;
    bool complete_ = false;
};
