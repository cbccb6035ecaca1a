// Scenes: what a morph costs a frame, its step moving every fader of the stage (and, through them, every live
// ball's ring width and brightness), with the console silenced.
#include "BenchSupport.h"
#include "SceneSupport.h"

#include "base/ofLog.h"
#include "testApp.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// One morph step in the middle of a one-second morph, toward one scene then back, over range(0) live balls.
void BM_MorphStep(benchmark::State& state) {
    ofSetLogWarningsEnabled(false);
    testApp app;
    stageWholeFrame(app, static_cast<int>(state.range(0)), true);
    const PerformerSettings start = app.settings, far = unusualScene();
    const SilentConsole silent;
    bool toward = true;
    for (auto _ : state) {
        state.PauseTiming();
        app.sceneMorph.start(app.settings, toward ? far : start, 1.0,
                             SceneMorph::Clock::now() - std::chrono::milliseconds(500));
        toward = !toward;
        state.ResumeTiming();
        app.stepSceneMorph();
    }
}
BENCHMARK(BM_MorphStep)->Arg(0)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace
