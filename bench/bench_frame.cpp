// A whole frame of the program as it runs: update (control queue, feedback, every ball and its links), draw
// (balls, rings, links) and publication, on a hidden window, unpaced; live balls with three rings each. And the
// CPU's share of drawing alone: the same stage drawn with no GL context, so only the batch is built.
#include "BenchSupport.h"
#include "StagedApp.h"
#include "GraphicsTestSupport.h"

#include "share/ofFrameShareSettings.h"
#include "base/ofLog.h"
#include "math/ofMath.h"
#include "graphics/ofRenderer.h"
#include "testApp.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

// Arg 0: balls; arg 1: curved links.
void BM_WholeFrame(benchmark::State& state) {
    ofSetLogWarningsEnabled(false);
    HiddenGLWindow window;
    if (!window.ready()) {
        state.SkipWithError("no OpenGL 3.3 window (run under xvfb-run)");
        return;
    }
    ofFrameShareSettings sharing;
    sharing.framerate = 0;
    testApp app;
    app.syphonServer.setSettings(sharing);
    const int balls = static_cast<int>(state.range(0));
    const bool curved = state.range(1) != 0;
    stageWholeFrame(app, balls, curved);
    {
        const SilentConsole silent;
        app.syphonServer.setName("LumenographBench");
    }
    for (auto _ : state) {
        app.update();
        app.draw();
        ofRendererFinishFrame();
        if (app.population.balls.size() * 20 < static_cast<std::size_t>(balls) * 19) {
            // Balls drift off stage and die; keep the stage at its size.
            state.PauseTiming();
            app.population.balls.clear();
            stageWholeFrame(app, balls, curved);
            state.ResumeTiming();
        }
    }
    const ofRenderStats stats = ofGetLastFrameStats();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["vertices"] = static_cast<double>(stats.vertices);
    state.counters["balls"] = static_cast<double>(app.population.balls.size());
}

// Arg 0: balls; arg 1: curved links. The stage is updated once, so that the balls have their links; each
// iteration then draws it and finishes the frame.
void BM_FrameBuild(benchmark::State& state) {
    ofSetLogWarningsEnabled(false);
    testApp app;
    stageWholeFrame(app, static_cast<int>(state.range(0)), state.range(1) != 0);
    app.update();
    for (auto _ : state) {
        app.draw();
        ofRendererFinishFrame();
    }
    state.counters["vertices"] = static_cast<double>(ofGetLastFrameStats().vertices);
}

// The stage sizes of the summary's plot.
void stageSizes(benchmark::internal::Benchmark* benchmark) {
    for (const int balls : {100, 300, 1000, 3000}) {
        for (const int curved : {0, 1}) benchmark->Args({balls, curved});
    }
}

}  // namespace

BENCHMARK(BM_WholeFrame)
    ->Apply(stageSizes)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2.0);
BENCHMARK(BM_FrameBuild)->Apply(stageSizes)->Unit(benchmark::kMillisecond);
