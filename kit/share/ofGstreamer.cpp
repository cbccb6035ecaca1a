// GStreamer's plumbing shared by publication and rendering.
#include "share/ofGstreamer.h"

#include "base/ofLog.h"

bool ofGstreamerReady() {
    // The initializer runs once, even when several threads call at the same time, and its answer
    // is kept: a failed start is not tried again.
    static const bool ready = [] {
        GError* raw = nullptr;
        if (gst_init_check(nullptr, nullptr, &raw)) return true;
        const ofGErrorRef error(raw);
        ofLogError("gstreamer") << "GStreamer cannot start, so no frame is published or rendered: "
                                << (error ? error->message : "no reason given");
        return false;
    }();
    return ready;
}

std::string ofShareCaps(int width, int height, double framerate) {
    // Caps spell a variable rate as 0/1, and a zero or negative rate leaves it so; 12.5 becomes
    // 25/2.
    gint numerator = 0, denominator = 1;
    if (framerate > 0) gst_util_double_to_fraction(framerate, &numerator, &denominator);
    return "video/x-raw,format=BGRA,width=" + std::to_string(width) + ",height=" + std::to_string(height) +
           ",framerate=" + std::to_string(numerator) + "/" + std::to_string(denominator);
}

std::size_t ofBgraFrameBytes(int width, int height) {
    // Widened before multiplying, so that the product is not computed in int: 1024 x 768 gives
    // 3145728.
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

ofGstRef<GstBufferPool> ofMakeFramePool(GstCaps* caps, std::size_t frameBytes, guint kept) {
    ofGstRef<GstBufferPool> pool(gst_buffer_pool_new());
    // A copy of the pool's configuration; gst_buffer_pool_set_config takes it over, so it is not
    // freed here.
    GstStructure* config = gst_buffer_pool_get_config(pool.get());
    // No upper bound: a frame is never refused; the pool settles at the few frames in flight.
    gst_buffer_pool_config_set_params(config, caps, static_cast<guint>(frameBytes), kept, 0);
    // The configuration goes in first, because activation allocates the kept buffers from it.
    if (!gst_buffer_pool_set_config(pool.get(), config) || !gst_buffer_pool_set_active(pool.get(), TRUE)) return nullptr;
    return pool;
}

std::string ofGstMessageText(GstMessage* message) {
    GError* raw = nullptr;
    gchar* rawDetails = nullptr;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING) {
        gst_message_parse_warning(message, &raw, &rawDetails);
    } else {
        gst_message_parse_error(message, &raw, &rawDetails);
    }
    const ofGErrorRef error(raw);
    const ofGCharRef details(rawDetails);
    std::string text = error ? error->message : "unknown error";
    const std::string detailText = details ? details.get() : "";
    // Details made of a source position and then "no device" on a second line add " (no device)";
    // details on one line, or ending in a line break, add nothing.
    const std::size_t lastLine = detailText.rfind('\n');
    if (lastLine != std::string::npos && lastLine + 1 < detailText.size()) text += " (" + detailText.substr(lastLine + 1) + ")";
    return text + " (in " + GST_OBJECT_NAME(message->src) + ")";
}
