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

#include <chrono>
#include <filesystem>

namespace {

// Arg 0: balls; arg 1: curved links.
// Whether the hidden window can draw; the benchmark is skipped with the reason when not. The app's frames are
// published unpaced, as a run's would be.
bool readyToDrawWholeFrames(benchmark::State& state, const HiddenGLWindow& window, testApp& app) {
    ofSetLogWarningsEnabled(false);
    if (!window.ready()) {
        state.SkipWithError("no OpenGL 3.3 window (run under xvfb-run)");
        return false;
    }
    ofFrameShareSettings sharing;
    sharing.framerate = 0;
    app.syphonServer.setSettings(sharing);
    return true;
}

void BM_WholeFrame(benchmark::State& state, BenchStage stage) {
    HiddenGLWindow window;
    testApp app;
    if (!readyToDrawWholeFrames(state, window, app)) return;
    const int balls = static_cast<int>(state.range(0));
    const bool curved = state.range(1) != 0;
    stageWholeFrame(app, balls, curved, stage);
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
            stageWholeFrame(app, balls, curved, stage);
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
void BM_FrameBuild(benchmark::State& state, BenchStage stage) {
    ofSetLogWarningsEnabled(false);
    testApp app;
    stageWholeFrame(app, static_cast<int>(state.range(0)), state.range(1) != 0, stage);
    app.update();
    for (auto _ : state) {
        app.draw();
        ofRendererFinishFrame();
    }
    state.counters["vertices"] = static_cast<double>(ofGetLastFrameStats().vertices);
    std::size_t links = 0;
    for (const auto& ball : app.population.balls) links += ball->links.size();
    state.counters["links_per_ball"] = static_cast<double>(links) / static_cast<double>(app.population.balls.size());
}

// The stage's capacity as the instrument learns it on this machine, on the shipped stage: a ball tapped every frame,
// unpaced, the spawns retiring the oldest balls once the learned capacity is reached, as a performer's would. Arg 0:
// curved links. The capacity and the balls on stage after `frames` frames, and the frame rate of the last second.
void BM_StageCapacity(benchmark::State& state) {
    HiddenGLWindow window;
    testApp app;
    if (!readyToDrawWholeFrames(state, window, app)) return;
    stageWholeFrame(app, 50, state.range(0) != 0);
    constexpr int frames = 900, lastSecond = 30;
    const SilentConsole silent;
    double lastSeconds = 0;
    for (auto _ : state) {
        for (int frame = 0; frame < frames; ++frame) {
            const auto start = std::chrono::steady_clock::now();
            app.spawnBall(static_cast<int>(ofRandom(1024)), static_cast<int>(ofRandom(768)), 0,
                          testApp::SpawnImage::OfVoice, testApp::SpawnRings::Current);
            app.update();
            app.draw();
            ofRendererFinishFrame();
            if (frame >= frames - lastSecond) {
                lastSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
        }
    }
    state.counters["capacity"] = app.population.capacity.value_or(0);
    state.counters["balls"] = static_cast<double>(app.population.balls.size());
    state.counters["fps"] = lastSecond / lastSeconds;
}

// The stage sizes of the summary's plot. The shipped stage stops at 1,000 balls: at 3,000 a frame of its
// links takes seconds on a software rasterizer.
void shippedSizes(benchmark::internal::Benchmark* benchmark) {
    for (const int balls : {100, 300, 1000}) {
        for (const int curved : {0, 1}) benchmark->Args({balls, curved});
    }
}

void sparseSizes(benchmark::internal::Benchmark* benchmark) {
    for (const int balls : {100, 300, 1000, 3000}) {
        for (const int curved : {0, 1}) benchmark->Args({balls, curved});
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_WholeFrame, shipped, BenchStage::Shipped)
    ->Apply(shippedSizes)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_WholeFrame, sparse, BenchStage::Sparse)
    ->Apply(sparseSizes)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2.0);
BENCHMARK(BM_StageCapacity)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FrameBuild, shipped, BenchStage::Shipped)->Apply(shippedSizes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameBuild, sparse, BenchStage::Sparse)->Apply(sparseSizes)->Unit(benchmark::kMillisecond);
