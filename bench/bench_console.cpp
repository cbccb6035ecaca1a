// The console's cost a frame: the lines a frame writes, gathered and written at the frame's end in one write, with
// standard output going to /dev/null meanwhile. A ring brightness on a full stage writes two lines a ring of every
// ball; a morph step writes a line for each fader it moves and, for the brightnesses, a line for each ball or ring.
#include "BenchSupport.h"
#include "StagedApp.h"

#include "base/ofConsole.h"
#include "testApp.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int stageBalls = 300;
constexpr int ringsEach = 5;

// Standard output goes to /dev/null for as long as it lives, through the installed console.
class ConsoleToNowhere {
public:
    ConsoleToNowhere() : saved_(::dup(STDOUT_FILENO)) {
        const int nowhere = ::open("/dev/null", O_WRONLY);
        ::dup2(nowhere, STDOUT_FILENO);
        ::close(nowhere);
        ofConsoleInstall();
    }
    ~ConsoleToNowhere() {
        ofConsoleFinish();
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }
    ConsoleToNowhere(const ConsoleToNowhere&) = delete;
    ConsoleToNowhere& operator=(const ConsoleToNowhere&) = delete;

private:
    int saved_;
};

void stageRingedBalls(testApp& app) {
    stageWholeFrame(app, stageBalls, true);
    const SilentConsole silent;
    for (const auto& ball : app.population.balls) {
        ball->removeCircles();
        for (int ring = 0; ring < ringsEach; ++ring) ball->addCircle(20 + 8 * ring, 4);
    }
}

void BM_ConsoleRingBrightnessMessage(benchmark::State& state) {
    testApp app;
    stageRingedBalls(app);
    ofxOscMessage message;
    message.setAddress("/brightness/3");
    message.addFloatArg(0.5f);
    const ConsoleToNowhere console;
    for (auto _ : state) {
        app.handleControlMessage(message);
        ofConsoleEndFrame();
    }
    state.counters["lines_per_frame"] = 2.0 * stageBalls * ringsEach;
}
BENCHMARK(BM_ConsoleRingBrightnessMessage)->Unit(benchmark::kMillisecond);

// Every fader and brightness of the stage glides over ten minutes: each step moves them all.
void BM_ConsoleMorphStep(benchmark::State& state) {
    testApp app;
    stageRingedBalls(app);
    PerformerSettings target = app.settings;
    target.circleBrightness = 255;
    target.ballBrightness = 10;
    target.linkBrightness = 200;
    target.noiseFactor = 150;
    target.linkCurve = 0.4f;
    app.sceneMorph.start(app.settings, target, 600, SceneMorph::Clock::now());
    const ConsoleToNowhere console;
    for (auto _ : state) {
        app.stepSceneMorph();
        ofConsoleEndFrame();
    }
}
BENCHMARK(BM_ConsoleMorphStep)->Unit(benchmark::kMillisecond);

}  // namespace
