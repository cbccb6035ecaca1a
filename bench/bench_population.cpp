#include "BenchSupport.h"
#include "StagedApp.h"
#include "allPairsPass.h"
#include "base/ofLog.h"
#include "math/ofMath.h"
#include "testApp.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

struct StageSize {
    int balls, linkDistance, unlinkDistance;
};

// Link distances that give each ball about fifteen neighbours at each size.
StageSize stageFor(int balls) {
    if (balls <= 100) return {balls, 190, 285};
    if (balls <= 1000) return {balls, 60, 90};
    return {balls, 20, 30};
}

// A stage with `balls` live balls over the window, noise on; console lines of the spawns are silenced.
void fillStage(testApp& app, const StageSize& stage) {
    ofSeedRandom(42);
    stageApp(app);
    app.settings.noiseFactor = 20;
    app.config.minDistToLink = stage.linkDistance;
    app.config.maxDistToUnlink = stage.unlinkDistance;
    const SilentConsole silent;
    for (int i = 0; i < stage.balls; ++i) {
        app.population.balls.push_back(std::make_shared<Ball>(i, static_cast<int>(ofRandom(1024)),
                                                              static_cast<int>(ofRandom(768)), 0, i % 10, "", 0, 1.0f,
                                                              0, 0, 0, 50.0f, 10.0f, 255.0f));
    }
}

template <typename Pass>
void runPass(benchmark::State& state, Pass pass) {
    ofSetLogWarningsEnabled(false);
    testApp app;
    const StageSize stage = stageFor(static_cast<int>(state.range(0)));
    fillStage(app, stage);
    for (auto _ : state) {
        pass(app);
        if (app.population.balls.size() * 20 < static_cast<std::size_t>(stage.balls) * 19) {
            // Balls drift off stage and die; keep the stage at its size.
            state.PauseTiming();
            app.population.balls.clear();
            fillStage(app, stage);
            state.ResumeTiming();
        }
    }
    pass(app);  // one more frame, so that a stage refilled on the last turn has its links again
    std::size_t links = 0;
    for (const auto& ball : app.population.balls) links += ball->links.size();
    state.counters["balls"] = static_cast<double>(app.population.balls.size());
    state.counters["links_per_ball"] =
        app.population.balls.empty() ? 0.0 : static_cast<double>(links) / app.population.balls.size();
}

void BM_UpdateWithGrid(benchmark::State& state) {
    runPass(state, [](testApp& app) { app.update(); });
}

void BM_UpdateAllPairs(benchmark::State& state) {
    runPass(state, [](testApp& app) { allPairsLivePass(app); });
}

// A spawn whose image is already decoded: no file is read.
void BM_SpawnWithLoadedImage(benchmark::State& state) {
    ofSetLogWarningsEnabled(false);
    testApp app;
    stageApp(app);
    useBallImages(app, std::filesystem::absolute("data").string(), 1);
    app.config.nbSynthsForBalls = 10;
    const SilentConsole silent;
    app.spawnBall(100, 100, 0, testApp::SpawnImage::First, testApp::SpawnRings::Current);
    for (auto _ : state) {
        app.spawnBall(100, 100, 0, testApp::SpawnImage::First, testApp::SpawnRings::Current);
        if (app.population.balls.size() > 10000) {
            state.PauseTiming();
            app.population.balls.clear();
            state.ResumeTiming();
        }
    }
}

}  // namespace

BENCHMARK(BM_UpdateWithGrid)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateAllPairs)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpawnWithLoadedImage)->Unit(benchmark::kMicrosecond);
