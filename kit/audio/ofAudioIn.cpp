// Audio in: the pipeline, its analysis on GStreamer's threads, and the worker that keeps the source open.
#include "audio/ofAudioIn.h"

#include "base/ofLog.h"
#include "base/ofUtils.h"
#include "share/ofGstreamer.h"

#include <gst/app/gstappsink.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int bandCount = 512;
// Onsets kept for a frame that has not read them yet.
constexpr std::size_t maxUnreadOnsets = 64;
constexpr const char* levelName = "level";
constexpr const char* bandsName = "spectrum";

// After the source: any format, rate or layout becomes mono floats at the analysis's rate; audiobuffersplit cuts
// the stream into 10 ms pieces and clocksync lets each through when it is due, so a file plays at its own pace
// and every signal moves when its sound is heard.
std::string pipelineText(const ofAudioSource& source) {
    return source.pipelineHead() +
           " ! audioconvert ! audioresample ! audio/x-raw,format=F32LE,layout=interleaved,channels=1,rate=" +
           std::to_string(ofAudioIn::sampleRate) +
           " ! audiobuffersplit output-buffer-duration=1/100 ! clocksync"
           " ! level interval=10000000 post-messages=true"
           " ! spectrum bands=" + std::to_string(bandCount) +
           " interval=10000000 threshold=-120 post-messages=true message-magnitude=true"
           " ! appsink name=samples sync=false";
}

double seconds(GstClockTime time) { return GST_CLOCK_TIME_IS_VALID(time) ? static_cast<double>(time) / GST_SECOND : 0; }

float normalised(double decibels, const ofDecibelRange& range) {
    if (!std::isfinite(decibels)) return 0;
    return std::clamp(static_cast<float>((decibels - range.floor) / (range.ceiling - range.floor)), 0.0f, 1.0f);
}

// The first channel's value of one of level's fields, which level posts as a GValueArray.
double firstDouble(const GstStructure* structure, const char* field) {
    const GValue* value = gst_structure_get_value(structure, field);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (!value || !G_VALUE_HOLDS_BOXED(value) || G_VALUE_TYPE(value) != g_value_array_get_type()) return -INFINITY;
    GValueArray* channels = static_cast<GValueArray*>(g_value_get_boxed(value));
    if (!channels || channels->n_values == 0) return -INFINITY;
    const double first = g_value_get_double(g_value_array_get_nth(channels, 0));
    G_GNUC_END_IGNORE_DEPRECATIONS
    return first;
}

// The power of the bins whose middle lies in [from, to) Hz, in decibels.
double bandDecibels(const GValue* magnitudes, double from, double to) {
    const double binWidth = ofAudioIn::sampleRate / 2.0 / bandCount;
    const guint size = gst_value_list_get_size(magnitudes);
    double power = 0;
    for (guint bin = 0; bin < size; ++bin) {
        const double middle = (bin + 0.5) * binWidth;
        if (middle < from || middle >= to) continue;
        power += std::pow(10.0, g_value_get_float(gst_value_list_get_value(magnitudes, bin)) / 10.0);
    }
    return power > 0 ? 10 * std::log10(power) : -INFINITY;
}

// A message the handler drops is its own to free: the bus frees only what it queues.
GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer audioIn) {
    static_cast<ofAudioIn*>(audioIn)->takeMessage(message);
    gst_message_unref(message);
    return GST_BUS_DROP;
}

GstFlowReturn onNewSample(GstAppSink* sink, gpointer audioIn) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_EOS;
    static_cast<ofAudioIn*>(audioIn)->takeSamples(sample);
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

}  // namespace

struct ofAudioIn::Pipeline {
    ofGstPipelineRef pipeline;
};

ofAudioIn::ofAudioIn() = default;
ofAudioIn::~ofAudioIn() { stop(); }

bool ofAudioIn::start(const ofAudioSettings& settings) {
    std::string error;
    if (!ofAudioSource::parse(settings.source, source_, error)) {
        ofLogError("audio") << "audio in " << ofEscapeControls(settings.source) << ": " << error;
        return false;
    }
    if (!ofGstreamerReady()) return false;
    settings_ = settings;
    levelEnvelope_ = ofEnvelope(settings.level);
    lowEnvelope_ = ofEnvelope(settings.low);
    midEnvelope_ = ofEnvelope(settings.mid);
    highEnvelope_ = ofEnvelope(settings.high);
    onsetEnvelope_ = ofEnvelope(settings.onset);
    stopping_ = false;
    worker_ = std::thread([this] { keepListening(); });
    return true;
}

void ofAudioIn::stop() {
    if (!worker_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void ofAudioIn::read(ofAudioSignals& signals) {
    signals.level = level_.load(std::memory_order_relaxed);
    signals.low = low_.load(std::memory_order_relaxed);
    signals.mid = mid_.load(std::memory_order_relaxed);
    signals.high = high_.load(std::memory_order_relaxed);
    signals.onset = onset_.load(std::memory_order_relaxed);
    signals.onsets.clear();
    std::unique_lock<std::mutex> lock(onsetsMutex_, std::try_to_lock);
    if (lock.owns_lock()) signals.onsets.swap(onsets_);
}

// The state changes run here, never on the frame's thread nor on a streaming thread.
void ofAudioIn::keepListening() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        lock.unlock();
        const bool opened = open();
        lock.lock();
        if (opened) wake_.wait(lock, [this] { return stopping_ || down_ || ended_; });
        lock.unlock();
        close();
        lock.lock();
        down_ = false;
        if (ended_) wake_.wait(lock, [this] { return stopping_; });
        wake_.wait_for(lock, std::chrono::duration<float>(settings_.retryInterval), [this] { return stopping_; });
    }
}

bool ofAudioIn::open() {
    ofAudioSource source = source_;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        source.unconnected = jackUnconnected_;
    }
    GError* raw = nullptr;
    GstElement* made = gst_parse_launch(pipelineText(source).c_str(), &raw);
    const ofGErrorRef error(raw);
    if (!made || error) {
        if (made) gst_object_unref(made);
        wentDown(error ? error->message : "the pipeline cannot be made");
        return false;
    }
    pipeline_ = std::make_unique<Pipeline>(Pipeline{ofGstPipelineRef(made)});
    GstElement* pipeline = pipeline_->pipeline.get();
    if (*source_.nameProperty()) {
        const ofGstRef<GstElement> source(gst_bin_get_by_name(GST_BIN(pipeline), "source"));
        g_object_set(source.get(), source_.nameProperty(), source_.name.c_str(), nullptr);
    }
    const ofGstRef<GstBus> bus(gst_element_get_bus(pipeline));
    gst_bus_set_sync_handler(bus.get(), onBusMessage, this, nullptr);
    const ofGstRef<GstElement> sink(gst_bin_get_by_name(GST_BIN(pipeline), "samples"));
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onNewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, this, nullptr);
    detector_ = std::make_unique<ofOnsetDetector>(sampleRate);
    firstSampleTime_ = -1;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        wentDown("the source cannot start");
        return false;
    }
    return true;
}

// One line when the source goes down, however many errors follow and however often it is tried again.
void ofAudioIn::wentDown(const std::string& reason) {
    zeroSignals();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        down_ = true;
        if (saidDown_) return;
        saidDown_ = true;
    }
    wake_.notify_all();
    ofLogError("audio") << "audio in " << ofEscapeControls(settings_.source) << ": " << ofEscapeControls(reason)
                        << "; the signals stay at 0 until it can be heard again";
}

// JACK's source connects to the server's physical capture ports; with none, it cannot even choose its channels and
// stops at once (not negotiated).
bool ofAudioIn::foundNoJackCapturePorts(void* raw) const {
    GstMessage* message = static_cast<GstMessage*>(raw);
    if (source_.kind != ofAudioSource::Kind::Jack || std::string(GST_OBJECT_NAME(message->src)) != "source") return false;
    const GstStructure* details = nullptr;
    gst_message_parse_error_details(message, &details);
    gint flow = GST_FLOW_OK;
    return details && gst_structure_get_int(details, "flow-return", &flow) && flow == GST_FLOW_NOT_NEGOTIATED;
}

// Opened again at the next try with one port connected to nothing, and one line saying how to connect a source.
void ofAudioIn::leaveJackUnconnected() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (jackUnconnected_) return;
        jackUnconnected_ = true;
        down_ = true;
    }
    wake_.notify_all();
    ofLogWarning("audio") << "audio in jack: JACK has no physical capture ports, so nothing is connected to "
                             "lumenograph:in_source_1 and the signals stay at 0; connect a source to it, e.g. "
                             "jack_connect SOURCE:PORT lumenograph:in_source_1";
}

void ofAudioIn::ended() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
    }
    wake_.notify_all();
    ofLogNotice("audio") << "audio in " << ofEscapeControls(settings_.source) << ": the file has ended";
}

void ofAudioIn::takeMessage(void* raw) {
    GstMessage* message = static_cast<GstMessage*>(raw);
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR:
            if (foundNoJackCapturePorts(message)) leaveJackUnconnected();
            else wentDown(ofGstMessageText(message));
            break;
        case GST_MESSAGE_EOS: ended(); break;
        case GST_MESSAGE_ELEMENT: {
            const GstStructure* structure = gst_message_get_structure(message);
            if (gst_structure_has_name(structure, levelName)) takeLevel(structure);
            else if (gst_structure_has_name(structure, bandsName)) takeBands(structure);
            break;
        }
        default: break;
    }
}

void ofAudioIn::takeLevel(const void* raw) {
    const GstStructure* structure = static_cast<const GstStructure*>(raw);
    GstClockTime duration = 0;
    gst_structure_get_clock_time(structure, "duration", &duration);
    const float target = normalised(firstDouble(structure, "rms"), settings_.levelRange);
    level_.store(levelEnvelope_.follow(target, static_cast<float>(seconds(duration))), std::memory_order_relaxed);
}

void ofAudioIn::takeBands(const void* raw) {
    const GstStructure* structure = static_cast<const GstStructure*>(raw);
    const GValue* magnitudes = gst_structure_get_value(structure, "magnitude");
    if (!magnitudes || !GST_VALUE_HOLDS_LIST(magnitudes)) return;
    GstClockTime duration = 0;
    gst_structure_get_clock_time(structure, "duration", &duration);
    const float step = static_cast<float>(seconds(duration));
    const auto band = [&](ofEnvelope& envelope, double from, double to) {
        return envelope.follow(normalised(bandDecibels(magnitudes, from, to), settings_.bandRange), step);
    };
    low_.store(band(lowEnvelope_, 0, settings_.lowUpTo), std::memory_order_relaxed);
    mid_.store(band(midEnvelope_, settings_.lowUpTo, settings_.highFrom), std::memory_order_relaxed);
    high_.store(band(highEnvelope_, settings_.highFrom, sampleRate), std::memory_order_relaxed);
}

// Each piece of sound reaches here when it is due to be heard (clocksync), so the time between an onset and the
// piece's start is how late the onset is found.
void ofAudioIn::takeSamples(void* raw) {
    GstSample* sample = static_cast<GstSample*>(raw);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
    const double start = seconds(GST_BUFFER_PTS(buffer));
    if (firstSampleTime_ < 0) {
        firstSampleTime_ = start;
        std::lock_guard<std::mutex> lock(mutex_);
        if (saidDown_) ofLogNotice("audio") << "audio in " << ofEscapeControls(settings_.source) << ": heard again";
        saidDown_ = false;
    }
    const std::size_t count = map.size / sizeof(float);
    onset_.store(onsetEnvelope_.follow(0, static_cast<float>(count) / sampleRate), std::memory_order_relaxed);
    detector_->take(reinterpret_cast<const float*>(map.data), count,
                    [&](double time) { publishOnset(firstSampleTime_ + time, start); });
    gst_buffer_unmap(buffer, &map);
}

void ofAudioIn::publishOnset(double streamTime, double bufferStart) {
    onset_.store(onsetEnvelope_.follow(1, 0), std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(onsetsMutex_);
    if (onsets_.size() < maxUnreadOnsets) onsets_.push_back({streamTime, std::chrono::steady_clock::now(), bufferStart - streamTime});
}

void ofAudioIn::zeroSignals() {
    for (std::atomic<float>* signal : {&level_, &low_, &mid_, &high_, &onset_}) signal->store(0);
}

// With the pipeline stopped, no streaming thread uses the envelopes.
void ofAudioIn::close() {
    pipeline_.reset();
    zeroSignals();
    levelEnvelope_.reset();
    lowEnvelope_.reset();
    midEnvelope_.reset();
    highEnvelope_.reset();
    onsetEnvelope_.reset();
}
