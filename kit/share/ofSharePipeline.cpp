// The GStreamer pipeline that takes the read-back frames to a sink.
#include "share/ofSharePipeline.h"

#include "base/ofLog.h"

#include <gst/app/gstappsrc.h>

#include <cstddef>
#include <limits>

namespace {

const char* const module = "ofxSyphonServer";

// The shared memory holds several frames: readers keep a frame while they work on it, and a memory smaller
// than one frame blocks the sink for good without a word on the bus.
constexpr std::size_t framesInSharedMemory = 4;

bool gstreamerReady() {
    static const bool ready = [] {
        GError* raw = nullptr;
        if (gst_init_check(nullptr, nullptr, &raw)) return true;
        const ofGErrorRef error(raw);
        ofLogError(module) << "frames are not published: GStreamer cannot start: "
                           << (error ? error->message : "no reason given");
        return false;
    }();
    return ready;
}

ofGstRef<GstElement> makeElement(const char* factory) {
    ofGstRef<GstElement> element = ofGstAdopt(gst_element_factory_make(factory, nullptr));
    if (!element) ofLogError(module) << "frames are not published: GStreamer has no " << factory << " element";
    return element;
}

std::string errorText(GstMessage* message) {
    GError* raw = nullptr;
    gchar* rawDetails = nullptr;
    gst_message_parse_error(message, &raw, &rawDetails);
    const ofGErrorRef error(raw);
    const ofGCharRef details(rawDetails);
    return std::string(error ? error->message : "unknown error") + " (in " + GST_OBJECT_NAME(message->src) + ")";
}

}  // namespace

std::string ofShareCaps(int width, int height, double framerate) {
    gint numerator = 0, denominator = 1;
    if (framerate > 0) gst_util_double_to_fraction(framerate, &numerator, &denominator);
    return "video/x-raw,format=BGRA,width=" + std::to_string(width) + ",height=" + std::to_string(height) +
           ",framerate=" + std::to_string(numerator) + "/" + std::to_string(denominator);
}

ofSharePipeline::ofSharePipeline(const ofShareSink& sink, int width, int height, double framerate)
    : width_(width),
      height_(height),
      caps_(ofShareCaps(width, height, framerate)),
      countsReaders_(sink.sinkDescription.empty()) {
    if (!open(sink)) close();
}

ofSharePipeline::~ofSharePipeline() { close(); }

bool ofSharePipeline::open(const ofShareSink& sink) {
    const std::size_t frameBytes = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4;
    if (width_ <= 0 || height_ <= 0 || frameBytes * framesInSharedMemory > std::numeric_limits<guint>::max()) {
        ofLogError(module) << "frames are not published: cannot share frames of " << width_ << "x" << height_;
        return false;
    }
    if (!gstreamerReady()) return false;
    const ofGstMiniRef<GstCaps> caps(gst_caps_from_string(caps_.c_str()));
    source_ = makeElement("appsrc");
    const ofGstRef<GstElement> sinkElement = makeSink(sink, frameBytes);
    if (!source_ || !sinkElement) return false;
    configureSource(caps.get());

    pipeline_.reset(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("lumenograph-share"))));
    bus_.reset(gst_element_get_bus(pipeline_.get()));
    gst_bin_add_many(GST_BIN(pipeline_.get()), source_.get(), sinkElement.get(), nullptr);
    if (!gst_element_link(source_.get(), sinkElement.get())) {
        ofLogError(module) << "frames are not published: the sink \"" << sink.sinkDescription
                           << "\" has no free input for " << caps_;
        return false;
    }
    return makePool(caps.get(), frameBytes) && start();
}

ofGstRef<GstElement> ofSharePipeline::makeSink(const ofShareSink& sink, std::size_t frameBytes) {
    if (!sink.sinkDescription.empty()) {
        GError* raw = nullptr;
        ofGstRef<GstElement> bin = ofGstAdopt(gst_parse_bin_from_description(sink.sinkDescription.c_str(), TRUE, &raw));
        const ofGErrorRef error(raw);
        if (error || !bin) {
            ofLogError(module) << "frames are not published: cannot build the sink \"" << sink.sinkDescription
                               << "\": " << (error ? error->message : "nothing was built");
            return nullptr;
        }
        return bin;
    }
    ofGstRef<GstElement> shm = makeElement("shmsink");
    if (!shm) return nullptr;
    // Waiting for a connection would block the stream until someone reads; readers come and go as they like.
    g_object_set(shm.get(), "socket-path", sink.socketPath.c_str(), "shm-size",
                 static_cast<guint>(frameBytes * framesInSharedMemory), "wait-for-connection", FALSE, "sync", FALSE,
                 "perms", guint{0600}, nullptr);
    readers_.watch(shm.get());
    return shm;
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
    pool_.reset(gst_buffer_pool_new());
    GstStructure* config = gst_buffer_pool_get_config(pool_.get());
    // No upper bound: a frame is never refused; the pool settles at the few frames in flight.
    gst_buffer_pool_config_set_params(config, caps, static_cast<guint>(frameBytes), 3, 0);
    if (!gst_buffer_pool_set_config(pool_.get(), config) || !gst_buffer_pool_set_active(pool_.get(), TRUE)) {
        ofLogError(module) << "frames are not published: cannot allocate frames of " << frameBytes << " bytes";
        return false;
    }
    return true;
}

bool ofSharePipeline::start() {
    if (gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) return true;
    const ofGstMiniRef<GstMessage> error(gst_bus_pop_filtered(bus_.get(), GST_MESSAGE_ERROR));
    ofLogError(module) << "frames are not published: the pipeline does not start: "
                       << (error ? errorText(error.get()) : "no reason given");
    return false;
}

void ofSharePipeline::close() {
    pipeline_.reset();
    source_.reset();
    bus_.reset();
    if (pool_) gst_buffer_pool_set_active(pool_.get(), FALSE);
    pool_.reset();
}

bool ofSharePipeline::wantsFrames() const { return isOpen() && (!countsReaders_ || readers_.count() > 0); }

bool ofSharePipeline::publish(FrameWriter write, std::uint64_t frameNumber) {
    if (!isOpen()) return false;
    GstBuffer* acquired = nullptr;
    if (gst_buffer_pool_acquire_buffer(pool_.get(), &acquired, nullptr) != GST_FLOW_OK) return false;
    ofGstMiniRef<GstBuffer> buffer(acquired);
    GstMapInfo map;
    if (!gst_buffer_map(acquired, &map, GST_MAP_WRITE)) return false;
    const bool written = write(map.data, width_, height_);
    gst_buffer_unmap(acquired, &map);
    GST_BUFFER_OFFSET(acquired) = frameNumber;
    if (!written || gst_app_src_push_buffer(GST_APP_SRC(source_.get()), buffer.release()) != GST_FLOW_OK) return false;
    if (countsReaders_) readers_.framePushed();
    return true;
}

bool ofSharePipeline::healthy() {
    if (!isOpen()) return false;
    // Every message is taken, not only errors: with no main loop to take them they would pile up.
    while (GstMessage* popped = gst_bus_pop(bus_.get())) {
        const ofGstMiniRef<GstMessage> message(popped);
        if (GST_MESSAGE_TYPE(popped) != GST_MESSAGE_ERROR) continue;
        ofLogError(module) << "frames are no longer published: " << errorText(popped);
        close();
        return false;
    }
    return true;
}
