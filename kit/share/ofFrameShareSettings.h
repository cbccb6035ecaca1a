#pragma once

#include "base/ofDefaults.h"

#include <string>
#include <vector>

// How the window's frames are shared with other programs; the command line fills it before the app runs.
struct ofFrameShareSettings {
    // The shared-memory socket, or the sink of sinkDescription in its place.
    bool enabled = true;
    // A GStreamer sink description that takes the BGRA frames instead of the shared-memory socket, e.g.
    // "filesink location=frames.raw" or "videoconvert ! jpegenc ! rtpjpegpay ! udpsink host=127.0.0.1 port=5000".
    std::string sinkDescription;
    // Further outputs beside it, as given to --output: "srt://:7001", "rtp://10.0.0.2:5000", "show.mkv",
    // "v4l2:///dev/video10", or "shm" for the socket even when `enabled` is off.
    std::vector<std::string> outputs;
    // Announced in the caps; 0 announces a variable rate.
    double framerate = ofDefaultFrameRate;
};
