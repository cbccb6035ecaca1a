// The preview's pipeline: the published frame scaled down and encoded as JPEG off the frame thread.
#include "share/ofSharePreview.h"

#include "base/ofLog.h"
#include "share/ofGstreamer.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <string>

namespace {

const char* const module = "ofxSyphonServer";
constexpr int jpegQuality = 70;

// The preview's height for a frame of frameWidth x frameHeight, even, as JPEG's chroma likes it.
int previewHeight(int frameWidth, int frameHeight) {
    // The product is taken in long long and the division truncates: a 1920x1080 frame gives 320 *
    // 1080 / 1920 = 180, a 1366x768 one gives 179.
    const int height = static_cast<int>(static_cast<long long>(ofSharePreview::width) * frameHeight / frameWidth);
    // Clearing the lowest bit turns 179 into 178. A frame so wide that the division yields 0 or 1
    // gets 2, so the caps never ask for an empty picture.
    return height < 2 ? 2 : height & ~1;
}

}  // namespace

ofSharePreview::~ofSharePreview() { close(); }

bool ofSharePreview::due(Clock::time_point now) const { return !failed_ && now - lastPush_ >= interval; }

// Only a frame that is really queued moves lastPush_, so after a failed read-back the preview is
// still due at the next frame.
void ofSharePreview::push(ofGstMiniRef<GstBuffer> frame, int frameWidth, int frameHeight, Clock::time_point now) {
    if (!frame || !ready(frameWidth, frameHeight)) return;
    lastPush_ = now;
    // The source takes over the reference it is given, hence release(): keeping ours as well would
    // free the buffer twice.
    gst_app_src_push_buffer(GST_APP_SRC(source_.get()), frame.release());
}

void ofSharePreview::readAndPush(ofFrameWriter write, int frameWidth, int frameHeight, Clock::time_point now) {
    // Comes before the read-back because open() makes pool_ for this very size. The second ready()
    // inside push() then finds the size unchanged and returns at once.
    if (!ready(frameWidth, frameHeight)) return;
    push(ofFillPooledFrame(pool_.get(), write, frameWidth, frameHeight), frameWidth, frameHeight, now);
}

bool ofSharePreview::take(std::vector<std::uint8_t>& jpeg) {
    if (!sink_) return false;
    // Drains the sink without waiting (timeout 0) and keeps the newest sample; each reset lets go
    // of the one before. When nothing new has arrived, `jpeg` keeps its old content.
    ofGstMiniRef<GstSample> latest;
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_.get()), 0)) latest.reset(sample);
    if (!latest) return false;
    GstBuffer* buffer = gst_sample_get_buffer(latest.get());
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return false;
    jpeg.assign(map.data, map.data + map.size);
    gst_buffer_unmap(buffer, &map);
    return true;
}

// Built for the frame's size, and again when the size changes.
bool ofSharePreview::ready(int frameWidth, int frameHeight) {
    if (failed_ || frameWidth <= 0 || frameHeight <= 0) return false;
    if (pipeline_ && frameWidth == frameWidth_ && frameHeight == frameHeight_) return true;
    // The caps, the scaled height and the pool are all fixed for one frame size, so another size
    // needs a new pipeline.
    close();
    if (open(frameWidth, frameHeight)) return true;
    // A failed open() may leave some members set; they are released before failed_ shuts this
    // preview off for good.
    close();
    failed_ = true;
    return false;
}

bool ofSharePreview::open(int frameWidth, int frameHeight) {
    if (!ofGstreamerReady()) return false;
    const std::string description =
        "appsrc name=frames is-live=true format=time do-timestamp=true block=false max-buffers=1 leaky-type=downstream"
        " ! videoscale ! video/x-raw,width=" + std::to_string(width) +
        ",height=" + std::to_string(previewHeight(frameWidth, frameHeight)) +
        ",pixel-aspect-ratio=1/1 ! videoconvert ! jpegenc quality=" + std::to_string(jpegQuality) +
        " ! appsink name=pictures sync=false max-buffers=1 drop=true";
    GError* raw = nullptr;
    GstElement* built = gst_parse_launch(description.c_str(), &raw);
    // The parser hands out a floating reference, which is sunk here to become ours. It can return
    // an element together with an error, so the element is stored before the error is looked at
    // and close() can release it.
    if (built) pipeline_.reset(GST_ELEMENT(gst_object_ref_sink(built)));
    const ofGErrorRef error(raw);
    if (error || !pipeline_) {
        ofLogError(module) << "no preview of the stage: " << (error ? error->message : "the pipeline was not built");
        return false;
    }
    source_.reset(gst_bin_get_by_name(GST_BIN(pipeline_.get()), "frames"));
    sink_.reset(gst_bin_get_by_name(GST_BIN(pipeline_.get()), "pictures"));
    const std::string caps = ofShareCaps(frameWidth, frameHeight, 0);
    const ofGstMiniRef<GstCaps> frameCaps(gst_caps_from_string(caps.c_str()));
    gst_app_src_set_caps(GST_APP_SRC(source_.get()), frameCaps.get());
    // Zero lifts the limit in bytes, leaving max-buffers=1 as the one rule for dropping frames.
    gst_app_src_set_max_bytes(GST_APP_SRC(source_.get()), 0);
    pool_ = ofMakeFramePool(frameCaps.get(), ofBgraFrameBytes(frameWidth, frameHeight), 2);
    if (!pool_ || gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        ofLogError(module) << "no preview of the stage: its pipeline does not start";
        return false;
    }
    frameWidth_ = frameWidth;
    frameHeight_ = frameHeight;
    return true;
}

// May be called at any stage, even on a preview never opened or half built. The frame size stays
// behind, which does no harm since ready() tests pipeline_ before comparing sizes.
void ofSharePreview::close() {
    pipeline_.reset();
    source_.reset();
    sink_.reset();
    if (pool_) gst_buffer_pool_set_active(pool_.get(), FALSE);
    pool_.reset();
}
