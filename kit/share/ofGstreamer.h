#pragma once

// GStreamer's plumbing that publication and rendering share: starting it, the BGRA frames' caps and pool, and the
// text of what a pipeline reports.

#include "share/ofGstRefs.h"

#include <cstddef>
#include <string>

// Starts GStreamer on the first call; false, with one logged line, when it cannot start.
bool ofGstreamerReady();

// The frames' format as a caps string a reader can paste into its own pipeline:
// "video/x-raw,format=BGRA,width=1024,height=768,framerate=60/1". A rate of 0 announces a variable rate.
std::string ofShareCaps(int width, int height, double framerate);
// The bytes of one BGRA frame.
std::size_t ofBgraFrameBytes(int width, int height);
// An active pool of frames of `caps`, keeping at least `kept` of them; null when it cannot be made.
ofGstRef<GstBufferPool> ofMakeFramePool(GstCaps* caps, std::size_t frameBytes, guint kept);

// The message of an error or a warning, with the last line of its details when it has one (that line says what
// the generic message does not: "Cannot bind to 0.0.0.0:7001"), and the element that posted it.
std::string ofGstMessageText(GstMessage* message);
