// Scenes: what a morph costs a frame, its step moving every fader of the stage (and, through them, every live
// ball's ring width and brightness), with the console silenced.
#include "BenchSupport.h"

#include "base/ofLog.h"
#include "testApp.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// A scene whose every fader and switch differs from the stage's start.
PerformerSettings farScene(const PerformerSettings& stage) {
    PerformerSettings scene = stage;
    scene.lifeSpeed = 0.93f;
    scene.noiseFactor = 150;
    scene.zPos = 120;
    scene.nbCircles = 8;
    scene.circleWidth = 12;
    scene.circleSpacing = 25;
    scene.showLinks = !stage.showLinks;
    scene.curvedLinks = !stage.curvedLinks;
    scene.linkCurve = 0.4f;
    scene.linkAmpl = 0.1f;
    scene.ballBrightness = 90;
    scene.linkBrightness = 60;
    scene.circleBrightness = 200;
    return scene;
}

// One morph step in the middle of a one-second morph, toward one scene then back, over range(0) live balls.
void BM_MorphStep(benchmark::State& state) {
    ofSetLogWarningsEnabled(false);
    testApp app;
    stageWholeFrame(app, static_cast<int>(state.range(0)), true);
    const PerformerSettings start = app.settings, far = farScene(start);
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
