#pragma once

#include "share/ofGstRefs.h"
#include "share/ofPooledFrame.h"

#include <cstdint>
#include <string>

// Encodes frames into a video file through GStreamer: appsrc ! videoconvert ! encoder ! muxer ! filesink, with
// the container and codec chosen by the file's extension (.mp4: H.264 in MP4, .mkv: H.264 in Matroska, .webm: VP9
// in WebM). Frames are stamped at the given rate, so the file plays at the rate the performance was recorded at;
// the encoder is given the time it needs, the frame loop waiting on it.
class ofVideoFileWriter {
public:
    using FrameWriter = ofFrameWriter;

    ofVideoFileWriter() = default;
    ~ofVideoFileWriter();
    ofVideoFileWriter(const ofVideoFileWriter&) = delete;
    ofVideoFileWriter& operator=(const ofVideoFileWriter&) = delete;

    // Builds and starts the pipeline writing `path`, or when it is taken the first free name after it (see
    // ofCreateFreeFile). False, with the reason in `error`, when the extension is unknown, an element is missing or
    // the file cannot be written; no file is left then.
    bool open(const std::string& path, int width, int height, double fps, std::string& error);
    bool isOpen() const { return pipeline_ != nullptr; }
    // The file written to.
    const std::string& path() const { return path_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Encodes the next frame. False (logged once) once the pipeline has failed.
    bool addFrame(FrameWriter write);
    // Ends the stream and waits until the muxer has finished the file, so that it plays. False (logged) when it
    // could not be finished, or was not open.
    bool finish();

private:
    bool start(const std::string& description, int width, int height, double fps, std::string& error);
    bool failed();

    std::string path_;
    int width_ = 0, height_ = 0;
    int rateNumerator_ = 60, rateDenominator_ = 1;
    std::uint64_t framesAdded_ = 0;
    ofGstRef<GstBufferPool> pool_;
    ofGstRef<GstBus> bus_;
    ofGstRef<GstElement> source_;
    ofGstPipelineRef pipeline_;
};
