#pragma once

#include "TestSupport.h"
#include "app/ofHiddenWindow.h"
#include "graphics/ofRenderer.h"

#include <FreeImage.h>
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

// The kit's hidden window at the size of the stage.
class HiddenGLWindow : public ofHiddenWindow {
public:
    static constexpr int width = 1024, height = 768;
    HiddenGLWindow() : ofHiddenWindow(width, height) {}
};
