#pragma once

#include "TestSupport.h"
#include "ofRenderer.h"

#include <FreeImage.h>
#include <GLFW/glfw3.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

// Skips the test where no GL 3.3 context can be had, or fails it where the run requires a display
// (make test sets LUMEN_REQUIRE_DISPLAY), so that a missing display never passes as a skip there.
#define SKIP_OR_FAIL_WITHOUT_GL(window)                                                   \
    do {                                                                                 \
        if ((window).ready()) break;                                                     \
        if (std::getenv("LUMEN_REQUIRE_DISPLAY")) FAIL() << "no OpenGL 3.3 context";     \
        GTEST_SKIP() << "no OpenGL 3.3 context (no display?)";                           \
    } while (false)

struct Rgba {
    std::uint8_t r, g, b, a;
};

// Writes a PNG whose pixel (x, y), y from the top, is pixel(x, y).
inline bool writePng(const std::string& path, int width, int height, const std::function<Rgba(int, int)>& pixel) {
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 32);
    if (!bitmap) return false;
    for (int y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, height - 1 - y);
        for (int x = 0; x < width; ++x, row += 4) {
            const Rgba c = pixel(x, y);
            row[FI_RGBA_RED] = c.r;
            row[FI_RGBA_GREEN] = c.g;
            row[FI_RGBA_BLUE] = c.b;
            row[FI_RGBA_ALPHA] = c.a;
        }
    }
    const bool saved = FreeImage_Save(FIF_PNG, bitmap, path.c_str(), 0) != 0;
    FreeImage_Unload(bitmap);
    return saved;
}

inline bool writeSolidPng(const std::string& path, int width, int height, Rgba color) {
    return writePng(path, width, height, [color](int, int) { return color; });
}

// A hidden 1024x768 window whose OpenGL 3.3 core context is current, with the kit's renderer set up on it.
// ready() is false where no display or context is available (no DISPLAY, no GL 3.3).
class HiddenGLWindow {
public:
    static constexpr int width = 1024, height = 768;

    HiddenGLWindow() {
        if (!initialise()) return;
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        window_ = glfwCreateWindow(width, height, "graphics test", nullptr, nullptr);
        if (!window_) {
            glfwTerminate();
            return;
        }
        glfwMakeContextCurrent(window_);
        ofRendererSetup();
    }
    ~HiddenGLWindow() {
        if (!window_) return;
        ofRendererShutdown();
        glfwDestroyWindow(window_);
        glfwTerminate();
    }
    HiddenGLWindow(const HiddenGLWindow&) = delete;
    HiddenGLWindow& operator=(const HiddenGLWindow&) = delete;

    bool ready() const { return window_ != nullptr && ofRendererIsReady(); }

private:
    // A display server started just before the tests may take a moment to accept connections; one that
    // never answered is not waited for again.
    static bool initialise() {
        static bool unreachable = false;
        if (unreachable || !std::getenv("DISPLAY")) return false;
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (glfwInit()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        unreachable = true;
        return false;
    }

    GLFWwindow* window_ = nullptr;
};
