// The GStreamer pipeline that takes the read-back frames to every output, behind one tee.
#include "share/ofSharePipeline.h"

#include "base/ofLog.h"
#include "base/ofRateLimiter.h"
#include "share/ofShareReaders.h"

#include <gst/app/gstappsrc.h>
#include <gst/video/video-event.h>

#include <atomic>
#include <limits>
#include <optional>

namespace {

const char* const module = "ofxSyphonServer";

// The shared memory holds several frames: readers keep a frame while they work on it, and a memory smaller
// than one frame blocks the sink for good without a word on the bus.
constexpr std::size_t framesInSharedMemory = 4;
// Frames an output may fall behind before its oldest is dropped.
constexpr guint framesQueuedPerOutput = 3;
// How long the end of a recording may take to be written when the run ends.
constexpr GstClockTime recordingCloseLimit = 3 * GST_SECOND;

}  // namespace

namespace {

ofGstRef<GstElement> makeElement(const char* factory, const std::string& purpose) {
    ofGstRef<GstElement> element = ofGstAdopt(gst_element_factory_make(factory, nullptr));
    if (!element) ofLogError(module) << purpose << ": GStreamer has no " << factory << " element";
    return element;
}

std::string popErrorText(GstBus* bus) {
    const ofGstMiniRef<GstMessage> error(gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR));
    return error ? ofGstMessageText(error.get()) : "no reason given";
}

}  // namespace

// One output behind the tee: queue ! output, in a bin of its own.
struct ofSharePipeline::Branch {
    explicit Branch(std::string label) : label(std::move(label)) {}

    const std::string label;
    bool finishedAtEnd = false;
    ofGstRef<GstElement> bin;
    ofGstRef<GstPad> teePad;
    // Set for the shared-memory socket.
    std::optional<ofShareReaders> readers;
    // Set on GStreamer's thread when the output posts an error; then its tee pad is unlinked there at once, so
    // that its failure never flows back up to the source and stops every output.
    std::atomic<bool> failed{false};
    std::atomic<bool> unlinked{false};
    bool reported = false;
    bool removed = false;
    ofRateLimiter warnings{std::chrono::seconds(5)};

    bool isRunning() const { return !removed && !failed.load(); }
};

ofSharePipeline::ofSharePipeline(const std::vector<ofShareOutput>& outputs, int width, int height, double framerate)
    : width_(width), height_(height), caps_(ofShareCaps(width, height, framerate)) {
    if (!open(outputs)) close();
}

ofSharePipeline::~ofSharePipeline() {
    finishOutputs();
    close();
}

bool ofSharePipeline::open(const std::vector<ofShareOutput>& outputs) {
    const std::size_t frameBytes = ofBgraFrameBytes(width_, height_);
    if (width_ <= 0 || height_ <= 0 || frameBytes * framesInSharedMemory > std::numeric_limits<guint>::max()) {
        ofLogError(module) << "frames are not published: cannot share frames of " << width_ << "x" << height_;
        return false;
    }
    if (outputs.empty() || !ofGstreamerReady()) return false;
    const ofGstMiniRef<GstCaps> caps(gst_caps_from_string(caps_.c_str()));
    if (!makeTrunk(caps.get()) || !makePool(caps.get(), frameBytes)) return false;
    bool anyStarted = false;
    for (const ofShareOutput& output : outputs) {
        branches_.push_back(startBranch(output, frameBytes));
        anyStarted = anyStarted || branches_.back()->isRunning();
    }
    // From here on the branches are fixed, and GStreamer's threads may look them up.
    gst_bus_set_sync_handler(bus_.get(), onBusMessage, this, nullptr);
    return anyStarted;
}

bool ofSharePipeline::makeTrunk(GstCaps* caps) {
    source_ = makeElement("appsrc", "frames are not published");
    tee_ = makeElement("tee", "frames are not published");
    if (!source_ || !tee_) return false;
    configureSource(caps);
    // With every output gone for a moment the frames have nowhere to go, which is no error.
    g_object_set(tee_.get(), "allow-not-linked", TRUE, nullptr);
    pipeline_.reset(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("lumenograph-share"))));
    bus_.reset(gst_element_get_bus(pipeline_.get()));
    gst_bin_add_many(GST_BIN(pipeline_.get()), source_.get(), tee_.get(), nullptr);
    if (!gst_element_link(source_.get(), tee_.get()) ||
        gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        ofLogError(module) << "frames are not published: the pipeline does not start: " << popErrorText(bus_.get());
        return false;
    }
    return true;
}

void ofSharePipeline::configureSource(GstCaps* caps) {
    GstAppSrc* source = GST_APP_SRC(source_.get());
    gst_app_src_set_caps(source, caps);
    gst_app_src_set_max_buffers(source, 2);
    // The default byte limit is below one frame, which would leave room for a single queued frame.
    gst_app_src_set_max_bytes(source, 0);
    gst_app_src_set_leaky_type(source, GST_APP_LEAKY_TYPE_DOWNSTREAM);
    g_object_set(source_.get(), "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", TRUE, "block", FALSE,
                 nullptr);
}

bool ofSharePipeline::makePool(GstCaps* caps, std::size_t frameBytes) {
    pool_ = ofMakeFramePool(caps, frameBytes, 3);
    if (!pool_) {
        ofLogError(module) << "frames are not published: cannot allocate frames of " << frameBytes << " bytes";
        return false;
    }
    return true;
}

namespace {

ofGstRef<GstElement> makeSharedMemorySink(const std::string& socketPath, std::size_t frameBytes,
                                          const std::string& failure) {
    ofGstRef<GstElement> shm = makeElement("shmsink", failure);
    if (!shm) return nullptr;
    // Waiting for a connection would block the stream until someone reads; readers come and go as they like.
    g_object_set(shm.get(), "socket-path", socketPath.c_str(), "shm-size",
                 static_cast<guint>(frameBytes * framesInSharedMemory), "wait-for-connection", FALSE, "sync", FALSE,
                 "perms", guint{0600}, nullptr);
    return shm;
}

ofGstRef<GstElement> makeDescribedOutput(const ofShareOutput& output, const std::string& failure) {
    GError* raw = nullptr;
    ofGstRef<GstElement> bin = ofGstAdopt(gst_parse_bin_from_description(output.description.c_str(), TRUE, &raw));
    const ofGErrorRef error(raw);
    if (error || !bin) {
        ofLogError(module) << failure << ": cannot build \"" << output.description
                           << "\": " << (error ? error->message : "nothing was built");
        return nullptr;
    }
    for (const ofShareProperty& setting : output.properties) {
        const ofGstRef<GstElement> element(gst_bin_get_by_name(GST_BIN(bin.get()), setting.element.c_str()));
        if (element) gst_util_set_object_arg(G_OBJECT(element.get()), setting.property.c_str(), setting.value.c_str());
    }
    return bin;
}

ofGstRef<GstElement> makeLeakyQueue() {
    ofGstRef<GstElement> queue = ofGstAdopt(gst_element_factory_make("queue", nullptr));
    if (queue) {
        g_object_set(queue.get(), "max-size-buffers", framesQueuedPerOutput, "max-size-bytes", 0u, "max-size-time",
                     guint64{0}, nullptr);
        gst_util_set_object_arg(G_OBJECT(queue.get()), "leaky", "downstream");
    }
    return queue;
}

}  // namespace

std::unique_ptr<ofSharePipeline::Branch> ofSharePipeline::startBranch(const ofShareOutput& output,
                                                                      std::size_t frameBytes) {
    auto branch = std::make_unique<Branch>(output.label);
    branch->finishedAtEnd = output.finishedAtEnd;
    branch->removed = true;
    const std::string failure =
        output.socketPath.empty() ? "frames are not published to " + output.label : "frames are not published";
    const ofGstRef<GstElement> queue = makeLeakyQueue();
    const ofGstRef<GstElement> sink = output.socketPath.empty()
                                          ? makeDescribedOutput(output, failure)
                                          : makeSharedMemorySink(output.socketPath, frameBytes, failure);
    if (!queue || !sink) return branch;
    if (!output.socketPath.empty()) branch->readers.emplace().watch(sink.get());

    branch->bin.reset(GST_ELEMENT(gst_object_ref_sink(gst_bin_new(nullptr))));
    // Each branch prerolls on its own: one that fails to start must leave the others' state changes alone.
    g_object_set(branch->bin.get(), "async-handling", TRUE, nullptr);
    gst_bin_add_many(GST_BIN(branch->bin.get()), queue.get(), sink.get(), nullptr);
    if (!gst_element_link(queue.get(), sink.get())) {
        ofLogError(module) << failure << ": \"" << output.label << "\" has no free input for " << caps_;
        return branch;
    }
    const ofGstRef<GstPad> input(gst_element_get_static_pad(queue.get(), "sink"));
    gst_element_add_pad(branch->bin.get(), gst_ghost_pad_new("sink", input.get()));
    gst_bin_add(GST_BIN(pipeline_.get()), branch->bin.get());
    branch->teePad.reset(gst_element_request_pad_simple(tee_.get(), "src_%u"));
    const ofGstRef<GstPad> branchInput(gst_element_get_static_pad(branch->bin.get(), "sink"));
    branch->removed = false;
    if (gst_pad_link(branch->teePad.get(), branchInput.get()) != GST_PAD_LINK_OK ||
        !gst_element_sync_state_with_parent(branch->bin.get())) {
        ofLogError(module) << failure << ": it does not start: " << popErrorText(bus_.get());
        branch->reported = true;
        removeBranch(*branch);
    }
    return branch;
}

// Only once nothing flows into it any more: never linked, or unlinked by the failure probe.
void ofSharePipeline::removeBranch(Branch& branch) {
    if (branch.removed) return;
    branch.removed = true;
    if (branch.teePad) {
        const ofGstRef<GstPad> peer(gst_pad_get_peer(branch.teePad.get()));
        if (peer) gst_pad_unlink(branch.teePad.get(), peer.get());
        gst_element_release_request_pad(tee_.get(), branch.teePad.get());
    }
    gst_element_set_state(branch.bin.get(), GST_STATE_NULL);
    gst_bin_remove(GST_BIN(pipeline_.get()), branch.bin.get());
}

ofSharePipeline::Branch* ofSharePipeline::branchOf(GstObject* source) const {
    for (const auto& branch : branches_) {
        if (branch->bin && gst_object_has_as_ancestor(source, GST_OBJECT(branch->bin.get()))) return branch.get();
    }
    return nullptr;
}

GstBusSyncReply ofSharePipeline::onBusMessage(GstBus*, GstMessage* message, gpointer self) {
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR) return GST_BUS_PASS;
    Branch* branch = static_cast<ofSharePipeline*>(self)->branchOf(message->src);
    if (!branch || branch->failed.exchange(true)) return GST_BUS_PASS;
    // The element posts its error before it returns the failure upstream; unlinked by then, the tee sees none.
    gst_pad_add_probe(
        branch->teePad.get(), GST_PAD_PROBE_TYPE_IDLE,
        [](GstPad* pad, GstPadProbeInfo*, gpointer data) {
            auto& failed = *static_cast<Branch*>(data);
            const ofGstRef<GstPad> peer(gst_pad_get_peer(pad));
            if (peer) gst_pad_unlink(pad, peer.get());
            failed.unlinked = true;
            return GST_PAD_PROBE_REMOVE;
        },
        branch, nullptr);
    return GST_BUS_PASS;
}

bool ofSharePipeline::running(std::size_t index) const {
    return isOpen() && index < branches_.size() && branches_[index]->isRunning();
}

bool ofSharePipeline::wantsFrames() const {
    if (!isOpen()) return false;
    for (const auto& branch : branches_) {
        if (branch->isRunning() && (!branch->readers || branch->readers->count() > 0)) return true;
    }
    return false;
}

bool ofSharePipeline::publish(FrameWriter write, std::uint64_t frameNumber, ofGstMiniRef<GstBuffer>* sent) {
    if (!isOpen()) return false;
    ofGstMiniRef<GstBuffer> buffer = ofFillPooledFrame(pool_.get(), write, width_, height_);
    if (!buffer) return false;
    GstBuffer* acquired = buffer.get();
    GST_BUFFER_OFFSET(acquired) = frameNumber;
    requestKeyframeEverySecond();
    if (sent) sent->reset(gst_buffer_ref(acquired));
    if (gst_app_src_push_buffer(GST_APP_SRC(source_.get()), buffer.release()) != GST_FLOW_OK) return false;
    for (const auto& branch : branches_) {
        if (branch->readers && branch->isRunning()) branch->readers->framePushed();
    }
    return true;
}

// A receiver that joins late, or that lost a frame, shows a picture from the next keyframe on.
void ofSharePipeline::requestKeyframeEverySecond() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastKeyframeRequest_ < std::chrono::seconds(1)) return;
    lastKeyframeRequest_ = now;
    gst_element_send_event(source_.get(), gst_video_event_new_downstream_force_key_unit(
                                              GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE, TRUE, 0));
}

bool ofSharePipeline::healthy() {
    if (!isOpen()) return false;
    // Every message is taken, not only errors: with no main loop to take them they would pile up.
    while (GstMessage* popped = gst_bus_pop(bus_.get())) {
        const ofGstMiniRef<GstMessage> message(popped);
        const GstMessageType type = GST_MESSAGE_TYPE(popped);
        if (type != GST_MESSAGE_ERROR && type != GST_MESSAGE_WARNING) continue;
        if (type == GST_MESSAGE_ERROR && !branchOf(popped->src)) {
            ofLogError(module) << "frames are no longer published: " << ofGstMessageText(popped);
            close();
            return false;
        }
        report(popped);
    }
    bool anyRunning = false;
    for (const auto& branch : branches_) {
        if (branch->failed && branch->unlinked) removeBranch(*branch);
        anyRunning = anyRunning || branch->isRunning();
    }
    // Each output that failed has said so: with none left there is nothing more to say.
    if (!anyRunning) close();
    return anyRunning;
}

void ofSharePipeline::report(GstMessage* message) {
    Branch* branch = branchOf(message->src);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        if (branch->reported) return;
        branch->reported = true;
        ofLogError(module) << "frames are no longer published to " << branch->label << ": " << ofGstMessageText(message);
        return;
    }
    static ofRateLimiter trunkWarnings(std::chrono::seconds(5));
    ofRateLimiter& limiter = branch ? branch->warnings : trunkWarnings;
    if (const std::uint64_t count = limiter.record()) {
        ofLogWarning(module) << (branch ? branch->label : "publication") << ": " << ofGstMessageText(message)
                             << (count > 1 ? " (" + std::to_string(count) + " times)" : "");
    }
}

// A recording is closed by the end of its stream: its muxer then writes what makes the file whole (sizes,
// index), and a described sink gets its last queued frames. Waited for a bounded time, so that a stuck output
// cannot hold up the end of the run.
void ofSharePipeline::finishOutputs() {
    if (!isOpen()) return;
    bool finishing = false;
    for (const auto& branch : branches_) finishing = finishing || (branch->finishedAtEnd && branch->isRunning());
    if (!finishing) return;
    gst_app_src_end_of_stream(GST_APP_SRC(source_.get()));
    const auto ended = static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR);
    const ofGstMiniRef<GstMessage> last(gst_bus_timed_pop_filtered(bus_.get(), recordingCloseLimit, ended));
    if (!last) ofLogWarning(module) << "the outputs did not finish within 3 s: their last second may be missing";
}

void ofSharePipeline::close() {
    pipeline_.reset();
    source_.reset();
    tee_.reset();
    bus_.reset();
    if (pool_) gst_buffer_pool_set_active(pool_.get(), FALSE);
    pool_.reset();
    branches_.clear();
}
