#pragma once

#include "share/ofGstRefs.h"
#include "share/ofGstreamer.h"
#include "share/ofPooledFrame.h"
#include "share/ofShareOutput.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// appsrc ! tee, and behind the tee one branch per output: its own leaky queue, then the output. A frame is read
// back once and goes to every output; the app's thread never waits on any: the source keeps at most two frames
// and drops the oldest, and each queue drops its oldest frame when its output falls behind, so a slow output
// only loses frames and holds up no other. A stuck shared-memory reader is cut off (see ofShareReaders).
// An output that cannot start, or that fails later (a receiver gone, a bus error), is reported in one line
// naming it and taken out; the others run on. Warnings of an output (a payloader refusing frames) are
// reported too, one line per output every few seconds at most. With no output running the pipeline is
// closed; it is then safe to use and does nothing.
class ofSharePipeline {
public:
    using FrameWriter = ofFrameWriter;

    ofSharePipeline(const std::vector<ofShareOutput>& outputs, int width, int height, double framerate);
    ~ofSharePipeline();
    ofSharePipeline(const ofSharePipeline&) = delete;
    ofSharePipeline& operator=(const ofSharePipeline&) = delete;

    bool isOpen() const { return pipeline_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    const std::string& caps() const { return caps_; }
    // Whether the output given at `index` started and has not failed since.
    bool running(std::size_t index) const;

    // False when no output would take a frame: no shared-memory reader connected and no other output running.
    // Then a frame would be read back for nothing.
    bool wantsFrames() const;
    // Lets `write` fill a frame in place and queues it for every output, its number in the buffer's offset so
    // that a reader can match the frames of two runs. False when no frame went out. With `sent`, it is given a
    // reference to the frame that went out, for another reader of the same pixels.
    bool publish(FrameWriter write, std::uint64_t frameNumber = GST_BUFFER_OFFSET_NONE,
                 ofGstMiniRef<GstBuffer>* sent = nullptr);
    // Takes what the pipeline posted since the last call: reports and takes out failed outputs, reports
    // warnings. False once no output runs (logged once), after which it publishes no more.
    bool healthy();

private:
    struct Branch;

    bool open(const std::vector<ofShareOutput>& outputs);
    bool makeTrunk(GstCaps* caps);
    void configureSource(GstCaps* caps);
    bool makePool(GstCaps* caps, std::size_t frameBytes);
    std::unique_ptr<Branch> startBranch(const ofShareOutput& output, std::size_t frameBytes);
    void removeBranch(Branch& branch);
    Branch* branchOf(GstObject* source) const;
    void report(GstMessage* message);
    void requestKeyframeEverySecond();
    void finishOutputs();
    void close();
    static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer self);

    const int width_;
    const int height_;
    const std::string caps_;
    // Followed from GStreamer's threads, so they must outlive the pipeline. Fixed once the pipeline is built.
    std::vector<std::unique_ptr<Branch>> branches_;
    ofGstRef<GstBufferPool> pool_;
    ofGstRef<GstBus> bus_;
    ofGstRef<GstElement> source_;
    ofGstRef<GstElement> tee_;
    ofGstPipelineRef pipeline_;
    std::chrono::steady_clock::time_point lastKeyframeRequest_{};
};
