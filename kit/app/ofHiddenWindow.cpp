// A hidden window and its GL context, for drawing without showing.
#include "app/ofHiddenWindow.h"

#include "graphics/ofRenderer.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// A display server started just before may take a moment to accept connections; one that never answered is
// not waited for again.
bool initialise() {
    static bool unreachable = false;
    if (unreachable || !std::getenv("DISPLAY")) return false;
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (glfwInit()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    unreachable = true;
    return false;
}

}  // namespace

ofHiddenWindow::ofHiddenWindow(int width, int height) {
    if (!initialise()) return;
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    window_ = glfwCreateWindow(width, height, "hidden", nullptr, nullptr);
    if (!window_) {
        glfwTerminate();
        return;
    }
    glfwMakeContextCurrent(window_);
    ofRenderer::get().setViewport({width, height, 1.0f});
    ofRendererSetup();
}

ofHiddenWindow::~ofHiddenWindow() {
    if (!window_) return;
    ofRendererShutdown();
    glfwDestroyWindow(window_);
    glfwTerminate();
}

bool ofHiddenWindow::ready() const { return window_ != nullptr && ofRendererIsReady(); }
