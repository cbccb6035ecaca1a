#pragma once

#include "share/ofGstRefs.h"
#include "share/ofShareReaders.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The format published, as a caps string a reader can paste into its own pipeline:
// "video/x-raw,format=BGRA,width=1024,height=768,framerate=60/1". A rate of 0 announces a variable rate.
std::string ofShareCaps(int width, int height, double framerate);

// Where the frames go: the shared-memory socket at socketPath, or, when sinkDescription is set, the sink it
// describes in gst-launch syntax.
struct ofShareSink {
    std::string socketPath;
    std::string sinkDescription;
};

// appsrc ! sink, playing, for frames of one size. The app's thread never waits on it: the source keeps at
// most two frames and drops the oldest, so a slow or stuck reader only loses frames; one stuck for long is cut
// off so that it holds up no other (see ofShareReaders).
// One that cannot be built or started logs one line and stays closed; it is then safe to use and does nothing.
class ofSharePipeline {
public:
    // Fills `bgra` (width * height * 4 bytes, top row first); false when it has no frame to give.
    using FrameWriter = bool (*)(std::uint8_t* bgra, int width, int height);

    ofSharePipeline(const ofShareSink& sink, int width, int height, double framerate);
    ~ofSharePipeline();
    ofSharePipeline(const ofSharePipeline&) = delete;
    ofSharePipeline& operator=(const ofSharePipeline&) = delete;

    bool isOpen() const { return pipeline_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    const std::string& caps() const { return caps_; }

    // False while no reader is connected to the socket, when a frame would be read back for nothing. A custom
    // sink tells nothing of its readers, so it always wants frames.
    bool wantsFrames() const;
    // Lets `write` fill a frame in place and queues it, its number in the buffer's offset so that a reader can
    // match the frames of two runs. False when no frame went out.
    bool publish(FrameWriter write, std::uint64_t frameNumber = GST_BUFFER_OFFSET_NONE);
    // Takes what the pipeline posted since the last call; false (logged once) once it has reported an error,
    // after which it publishes no more.
    bool healthy();

private:
    bool open(const ofShareSink& sink);
    ofGstRef<GstElement> makeSink(const ofShareSink& sink, std::size_t frameBytes);
    void configureSource(GstCaps* caps);
    bool makePool(GstCaps* caps, std::size_t frameBytes);
    bool start();
    void close();

    // Followed from GStreamer's threads, so it must outlive the pipeline.
    ofShareReaders readers_;
    const int width_;
    const int height_;
    const std::string caps_;
    const bool countsReaders_;
    ofGstRef<GstBufferPool> pool_;
    ofGstRef<GstBus> bus_;
    ofGstRef<GstElement> source_;
    ofGstPipelineRef pipeline_;
};
