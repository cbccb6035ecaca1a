// The video file of an offline render, encoded by GStreamer.
#include "record/ofVideoFileWriter.h"

#include "base/ofLog.h"
#include "files/ofFileUtils.h"
#include "share/ofGstreamer.h"
#include "share/ofVideoFileFormat.h"

#include <gst/app/gstappsrc.h>

#include <cstdio>

namespace {

// Turns rendered frames into a video file by pushing them into a GStreamer pipeline. open() picks
// the format, creates the file and calls start(), which builds the pipeline, its frame pool and
// its bus. Each addFrame() then fills a pooled buffer, stamps it and queues it for the encoder,
// and finish() ends the stream and waits for the file to be completed. Errors arrive on the bus,
// which is read between frames and at the end; a pipeline_ that is null means closed or failed.
const char* const module = "render";

// Settings that encode faster than real time on two cores at 1024x768, with quality to spare: x264 at its
// fastest presets with a constant quality, VP9 at its real-time speed.
const char* encoderFor(ofVideoCodec codec) {
    if (codec == ofVideoCodec::H264) return "x264enc speed-preset=superfast pass=qual quantizer=18 ! video/x-h264,profile=high";
    return "vp9enc deadline=1 cpu-used=8 threads=2 row-mt=true lag-in-frames=0 end-usage=cq cq-level=16 "
           "target-bitrate=20000000";
}

}  // namespace

// A writer still open ends its stream here, so destruction can block as long as finish() does.
ofVideoFileWriter::~ofVideoFileWriter() { finish(); }

bool ofVideoFileWriter::open(const std::string& path, int width, int height, double fps, std::string& error) {
    const ofVideoFileFormat* format = ofVideoFileFormatOf(path);
    if (!format) {
        error = "cannot render to " + path + ": the name must end in " + ofVideoFileExtensions();
        return false;
    }
    if (!ofGstreamerReady()) {
        error = "cannot render: GStreamer cannot start";
        return false;
    }
    std::string reason;
    // The file is created only after the format and GStreamer checks, so those failures leave
    // nothing to remove. From here on path_ holds the name really used, which can differ from
    // `path`.
    path_ = ofCreateFreeFile(path, reason);
    if (path_.empty()) {
        error = "cannot render to " + path + ": " + reason;
        return false;
    }
    // The path is set as a property, never put in the description, so no file name can change the pipeline.
    const std::string description = std::string("appsrc name=source ! videoconvert ! ") + encoderFor(format->codec) + " ! " +
                                    format->muxer + " ! filesink name=sink";
    if (start(description, width, height, fps, error)) return true;
    std::remove(path_.c_str());
    return false;
}

// Builds the pipeline of `description` writing path_, and starts it.
bool ofVideoFileWriter::start(const std::string& description, int width, int height, double fps, std::string& error) {
    GError* raw = nullptr;
    pipeline_.reset(gst_parse_launch(description.c_str(), &raw));
    const ofGErrorRef parseError(raw);
    // gst_parse_launch can return a partial pipeline and an error together, so either sign counts
    // as failure.
    if (!pipeline_ || parseError) {
        error = "cannot render to " + path_ + ": " + (parseError ? parseError->message : "no pipeline") +
                " (is the GStreamer plugin package for this format installed?)";
        pipeline_.reset();
        return false;
    }
    // The parsed pipeline comes with a floating reference; sinking it makes pipeline_ the real
    // owner, so its later release is balanced.
    gst_object_ref_sink(pipeline_.get());
    width_ = width;
    height_ = height;
    // GStreamer works with rates as fractions: 60.0 becomes 60/1 and 0.5 becomes 1/2. addFrame()
    // computes its timestamps from these two integers.
    gst_util_double_to_fraction(fps, &rateNumerator_, &rateDenominator_);
    const ofGstMiniRef<GstCaps> sourceCaps(gst_caps_from_string(ofShareCaps(width, height, fps).c_str()));
    const std::size_t frameBytes = ofBgraFrameBytes(width, height);

    // The names looked up here must match those in the description open() builds. Each lookup
    // returns a new reference, which the holder releases.
    source_.reset(gst_bin_get_by_name(GST_BIN(pipeline_.get()), "source"));
    const ofGstRef<GstElement> sink(gst_bin_get_by_name(GST_BIN(pipeline_.get()), "sink"));
    g_object_set(sink.get(), "location", path_.c_str(), nullptr);
    gst_app_src_set_caps(GST_APP_SRC(source_.get()), sourceCaps.get());
    // A few frames ahead of the encoder at most: the frame loop waits rather than filling the memory.
    g_object_set(source_.get(), "format", GST_FORMAT_TIME, "block", TRUE, "max-bytes",
                 static_cast<guint64>(frameBytes * 3), nullptr);
    bus_.reset(gst_element_get_bus(pipeline_.get()));

    pool_ = ofMakeFramePool(sourceCaps.get(), frameBytes, 4);
    if (!pool_) {
        error = "cannot render: cannot allocate frames of " + std::to_string(frameBytes) + " bytes";
        pipeline_.reset();
        return false;
    }
    if (gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        const ofGstMiniRef<GstMessage> message(gst_bus_pop_filtered(bus_.get(), GST_MESSAGE_ERROR));
        error = "cannot render to " + path_ + ": " + (message ? ofGstMessageText(message.get()) : "the pipeline does not start");
        pipeline_.reset();
        return false;
    }
    return true;
}

bool ofVideoFileWriter::addFrame(FrameWriter write) {
    // failed() reads the bus and drops the pipeline on an error, so later calls stop at the first
    // test and the error is logged once.
    if (!pipeline_ || failed()) return false;
    ofGstMiniRef<GstBuffer> buffer = ofFillPooledFrame(pool_.get(), write, width_, height_);
    if (!buffer) return false;
    GstBuffer* acquired = buffer.get();
    // Both times are computed from the frame index rather than by adding up durations, so rounding
    // never accumulates. At 60/1, frame 1 starts at 16666666 ns and ends at 33333333 ns, where
    // frame 2 starts, giving it a duration of 16666667 ns.
    const GstClockTime start = gst_util_uint64_scale(framesAdded_, GST_SECOND * rateDenominator_, rateNumerator_);
    const GstClockTime end = gst_util_uint64_scale(framesAdded_ + 1, GST_SECOND * rateDenominator_, rateNumerator_);
    GST_BUFFER_PTS(acquired) = start;
    GST_BUFFER_DURATION(acquired) = end - start;
    GST_BUFFER_OFFSET(acquired) = framesAdded_++;
    // The push takes over the buffer's reference, hence release(). It blocks while the source's
    // queue is full, which is what holds the frame loop to the encoder's pace.
    return gst_app_src_push_buffer(GST_APP_SRC(source_.get()), buffer.release()) == GST_FLOW_OK;
}

bool ofVideoFileWriter::failed() {
    // This pop does not wait: with no error queued it returns null at once, so it is cheap enough
    // to run for each frame.
    const ofGstMiniRef<GstMessage> message(gst_bus_pop_filtered(bus_.get(), GST_MESSAGE_ERROR));
    if (!message) return false;
    ofLogError(module) << "the video " << path_ << " stopped: " << ofGstMessageText(message.get());
    pipeline_.reset();
    return true;
}

bool ofVideoFileWriter::finish() {
    if (!pipeline_) return false;
    // The end of stream has to travel through the encoder and muxer to the sink, so that delayed
    // frames are written and the container is completed. Its message on the bus shows that it
    // arrived.
    gst_app_src_end_of_stream(GST_APP_SRC(source_.get()));
    // An error ends the wait as well, and after 120 seconds without either message the result is
    // null.
    const ofGstMiniRef<GstMessage> message(gst_bus_timed_pop_filtered(
        bus_.get(), 120 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    const bool finished = message && GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_EOS;
    if (!message) {
        ofLogError(module) << "the video " << path_ << " was not finished in time and may not play";
    } else if (!finished) {
        ofLogError(module) << "the video " << path_ << " could not be finished: " << ofGstMessageText(message.get());
    }
    pipeline_.reset();
    source_.reset();
    bus_.reset();
    // Deactivating the pool lets it free its buffers once those still in use have come back.
    if (pool_) gst_buffer_pool_set_active(pool_.get(), FALSE);
    pool_.reset();
    return finished;
}
