// Recording and rendering a performance: what --record adds to a frame that handles many control messages, and
// how fast a replay renders into a video file without a window, at one and two times the pixels (beside the
// live unpaced frame, BM_WholeFrame, of the same stage).
#include "BenchSupport.h"

#include "app/ofHeadlessContext.h"
#include "base/ofLog.h"
#include "graphics/ofRenderer.h"
#include "record/ofRecordWriter.h"
#include "record/ofVideoFileWriter.h"
#include "testApp.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

constexpr int messagesPerFrame = 1000;

std::string scratchPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("lumen-bench-" + name)).string();
}

// A frame that handled 1,000 fader messages: each written as it is handled, then the frame's marker and flush.
void BM_RecordFrame(benchmark::State& state) {
    const std::string path = scratchPath("record.lrec");
    ofRecordWriter writer;
    std::string error;
    if (!writer.open(path, ofRecordHeader{}, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    ofxOscMessage message;
    message.setAddress("/1/multifader1/2");
    message.addFloatArg(0.4375f);
    std::uint64_t frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < messagesPerFrame; ++i) writer.event(frame, message);
        writer.frameEnd(frame++);
    }
    writer.close();
    std::filesystem::remove(path);
    state.counters["messages"] = messagesPerFrame;
}

// Arg 0: balls; arg 1: the render scale. Each iteration is one rendered frame: update, draw offscreen at the
// scale, read back and handed to the H.264 encoder, which the frame waits on as a render does.
void BM_RenderToVideo(benchmark::State& state) {
    ofSetLogWarningsEnabled(false);
    ofHeadlessContext context;
    if (!context.error().empty()) {
        state.SkipWithError(context.error().c_str());
        return;
    }
    ofRendererSetup();
    const float scale = static_cast<float>(state.range(1));
    ofRenderer::get().setViewport({1024, 768, scale});
    if (!ofRendererDrawOffscreen()) {
        state.SkipWithError("no offscreen framebuffer");
        return;
    }
    const std::string path = scratchPath("render.mp4");
    {
        ofVideoFileWriter video;
        std::string error;
        if (!video.open(path, ofRenderer::get().viewport().pixelWidth(), ofRenderer::get().viewport().pixelHeight(),
                        60, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        testApp app;
        const int balls = static_cast<int>(state.range(0));
        stageWholeFrame(app, balls, true);
        for (auto _ : state) {
            app.update();
            app.draw();
            ofRendererFinishFrame();
            video.addFrame(ofReadFrameBGRA);
            if (app.population.balls.size() * 20 < static_cast<std::size_t>(balls) * 19) {
                state.PauseTiming();
                app.population.balls.clear();
                stageWholeFrame(app, balls, true);
                state.ResumeTiming();
            }
        }
        video.finish();
    }
    std::filesystem::remove(path);
    ofRendererShutdown();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_RecordFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderToVideo)
    ->ArgsProduct({{100, 1000}, {1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
