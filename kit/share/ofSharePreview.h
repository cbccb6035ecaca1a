#pragma once

// A small JPEG picture of the published frames, for whoever shows the stage beside it.

#include "share/ofGstRefs.h"
#include "share/ofPooledFrame.h"

#include <chrono>
#include <cstdint>
#include <vector>

// Frames scaled to `width` pixels wide and encoded as JPEG, at most one every `interval`, in a pipeline of its
// own: appsrc ! videoscale ! videoconvert ! jpegenc ! appsink. The frame thread only hands over a frame that is
// already read back (or reads one back when no output did) and takes the latest picture; scaling and encoding
// run on GStreamer's threads. The source and the sink keep one frame each and drop older ones, so a preview
// that falls behind skips frames. A pipeline that cannot be built is reported once and the preview stays dark.
class ofSharePreview {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int width = 320;
    static constexpr std::chrono::milliseconds interval{100};

    ofSharePreview() = default;
    ~ofSharePreview();
    ofSharePreview(const ofSharePreview&) = delete;
    ofSharePreview& operator=(const ofSharePreview&) = delete;

    // Whether a frame is wanted at `now`: the first one, then one every interval.
    bool due(Clock::time_point now) const;
    // Queues `frame`, a BGRA frame of frameWidth x frameHeight, top row first.
    void push(ofGstMiniRef<GstBuffer> frame, int frameWidth, int frameHeight, Clock::time_point now);
    // Reads a frame back with `write` into a buffer of the preview's own, then queues it.
    void readAndPush(ofFrameWriter write, int frameWidth, int frameHeight, Clock::time_point now);
    // The latest picture encoded since the last call, into `jpeg`; false when there is none.
    bool take(std::vector<std::uint8_t>& jpeg);

private:
    bool ready(int frameWidth, int frameHeight);
    bool open(int frameWidth, int frameHeight);
    void close();

    int frameWidth_ = 0, frameHeight_ = 0;
    bool failed_ = false;
    Clock::time_point lastPush_{};
    ofGstPipelineRef pipeline_;
    ofGstRef<GstElement> source_;
    ofGstRef<GstElement> sink_;
    ofGstRef<GstBufferPool> pool_;
};
