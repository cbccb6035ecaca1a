#pragma once

#include <cstdint>

// Draws what is batched, then copies the window's back buffer into `bgra`: width * height pixels of four
// bytes in blue, green, red, alpha order, top row first. BGRA is the window's own order, so the driver copies
// without swizzling. False, leaving `bgra` untouched, without a ready renderer.
bool ofReadFrameBGRA(std::uint8_t* bgra, int width, int height);
