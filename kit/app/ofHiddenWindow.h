#pragma once

// A hidden window with a GL context: frames drawn and read back with no screen showing them.

struct GLFWwindow;

// A window that is never shown, with an OpenGL 3.3 core context current and the renderer set up on it at its
// size: frames are drawn and read back with no screen showing them. ready() is false where no display or
// context can be had.
class ofHiddenWindow {
public:
    ofHiddenWindow(int width, int height);
    ~ofHiddenWindow();
    ofHiddenWindow(const ofHiddenWindow&) = delete;
    ofHiddenWindow& operator=(const ofHiddenWindow&) = delete;

    bool ready() const;

private:
    GLFWwindow* window_ = nullptr;
};
