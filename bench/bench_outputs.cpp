// What the named outputs cost the frame loop at 1024x768, with 1, 2 and 3 outputs behind the one readback, and
// how long a frame takes from its publication to an SRT receiver on loopback.
#include "GraphicsTestSupport.h"
#include "ShareTestSupport.h"

#include "base/ofLog.h"
#include "graphics/ofRenderer.h"
#include "share/ofSharePipeline.h"

#include <gst/app/gstappsink.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int width = HiddenGLWindow::width, height = HiddenGLWindow::height;

// Global, so it outlives one run of the benchmark function: BM_PublishToOutputs sets it to zero
// before its loop and divides it by the iterations after.
int readbacks = 0;
bool countedReadback(std::uint8_t* bgra, int w, int h) {
    ++readbacks;
    return ofReadFrameBGRA(bgra, w, h);
}

// Takes the first `count` entries of `uris`, so `count` must not exceed three; the registered
// arguments are 1, 2 and 3.
std::vector<ofShareOutput> outputs(int count) {
    const ofShareEncoders encoders = ofFindShareEncoders(60);
    const char* const uris[] = {"rtp://127.0.0.1:47011", "srt://:47012", "/dev/null.mkv"};
    std::vector<ofShareOutput> chosen;
    std::string error;
    for (int i = 0; i < count; ++i) {
        ofShareOutput output = *ofParseShareOutput(uris[i], encoders, error);
        if (output.isFile) output.recordTo("/dev/null");
        chosen.push_back(output);
    }
    return chosen;
}

// Frames paced at 60 a second, as on stage: the encoders' threads share the machine with the frame loop.
void BM_PublishToOutputs(benchmark::State& state) {
    const HiddenGLWindow window;
    if (!window.ready()) return state.SkipWithError("no OpenGL 3.3 context (no display?)");
    ofSharePipeline pipeline(outputs(static_cast<int>(state.range(0))), width, height, 60);
    if (!pipeline.isOpen()) return state.SkipWithError("the outputs did not start");
    readbacks = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pipeline.publish(countedReadback);
        // Called within the timed span for its cost alone; the answer is not used.
        pipeline.healthy();
        const auto spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(spent).count());
        // Counted from `start`, not from now: a publish of 3 ms leaves about 13.7 ms to sleep, and
        // one longer than the period leaves none. The sleep stays out of the reported time.
        std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
    }
    state.counters["readbacks_per_frame"] = static_cast<double>(readbacks) / static_cast<double>(state.iterations());
}

// Set by untilReceived before it publishes, read by fillLevel whenever a frame is asked for.
std::uint8_t level = 0;
bool fillLevel(std::uint8_t* bgra, int w, int h) {
    std::memset(bgra, level, static_cast<std::size_t>(w) * h * 4);
    return true;
}

// Mean luma of the newest decoded frame within `wait`, or -1.
int receivedLevel(GstElement* sink, GstClockTime wait) {
    const ofGstMiniRef<GstSample> sample(gst_app_sink_try_pull_sample(GST_APP_SINK(sink), wait));
    if (!sample) return -1;
    GstMapInfo map;
    // The buffer is borrowed from the sample, so it is not released here and is valid only while
    // `sample` lives.
    GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return -1;
    // One byte stands for the whole picture, which is enough because fillLevel paints every pixel
    // the same grey.
    const int middle = map.data[map.size / 2];
    gst_buffer_unmap(buffer, &map);
    return middle;
}

// Publishes frames of `to` every 16 ms until the receiver shows one; the seconds that took, or -1.
double untilReceived(ofSharePipeline& pipeline, GstElement* sink, std::uint8_t to) {
    level = to;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        pipeline.publish(fillLevel);
        const int seen = receivedLevel(sink, 16 * GST_MSECOND);
        // Only the side of 128 is compared, since encoding may shift the exact level: for a `to`
        // of 255, a decoded 240 counts, while a 0 still in flight from before does not. The -1 of
        // an empty wait must be ruled out first, or it would pass for a dark frame.
        if (seen >= 0 && (to > 128) == (seen > 128)) {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    return -1;
}

void BM_SrtLatency(benchmark::State& state) {
    ofSetLogWarningsEnabled(false);
    ofSharePipeline pipeline({*[] {
                                 std::string error;
                                 return ofParseShareOutput("srt://:47021", ofFindShareEncoders(60), error);
                             }()},
                             width, height, 60);
    // The sink drops all but its newest frame and ignores the clock, so a decoded frame can be
    // pulled at once; the 40 ms of SRT latency is part of the measured time.
    const ofGstPipelineRef receiver(GST_ELEMENT(gst_object_ref_sink(gst_parse_launch(
        "srtsrc uri=srt://127.0.0.1:47021 latency=40 ! decodebin ! videoconvert ! video/x-raw,format=GRAY8"
        " ! appsink name=out sync=false max-buffers=1 drop=true",
        nullptr))));
    const ofGstRef<GstElement> sink(gst_bin_get_by_name(GST_BIN(receiver.get()), "out"));
    gst_element_set_state(receiver.get(), GST_STATE_PLAYING);
    // Waiting for a first dark frame keeps connection and decoder start-up out of the figures.
    if (!pipeline.isOpen() || untilReceived(pipeline, sink.get(), 0) < 0) return state.SkipWithError("no SRT frames");
    for (auto _ : state) {
        const double latency = untilReceived(pipeline, sink.get(), 255);
        if (latency < 0) return state.SkipWithError("a frame did not arrive");
        state.SetIterationTime(latency);
        state.PauseTiming();
        // Back to dark, untimed: a bright frame left over would end the next measurement at once.
        untilReceived(pipeline, sink.get(), 0);
        state.ResumeTiming();
    }
}

// The minimum time counts only the time set by hand: at 1 ms a publish, 3 s takes 3,000 frames,
// about 50 s of waiting.
BENCHMARK(BM_PublishToOutputs)->Arg(1)->Arg(2)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_SrtLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
