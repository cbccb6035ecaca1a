#pragma once

#include "share/ofGstRefs.h"

#include <cstdint>

// Fills `bgra` (width * height * 4 bytes, top row first); false when it has no frame to give.
using ofFrameWriter = bool (*)(std::uint8_t* bgra, int width, int height);

// A buffer from `pool` that `write` filled in place with a width x height frame; null when the pool gives none,
// the buffer cannot be mapped or `write` has no frame.
ofGstMiniRef<GstBuffer> ofFillPooledFrame(GstBufferPool* pool, ofFrameWriter write, int width, int height);
