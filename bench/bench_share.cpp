// What publishing costs the frame loop at 1024x768: with a reader attached (read back, queue the frame) and
// without one, when it must cost next to nothing (nor does the preview then: no page watches it here). The
// readback alone is measured beside them, and the frame thread's part of one preview picture.
#include "GraphicsTestSupport.h"
#include "ShareTestSupport.h"

#include "graphics/ofRenderer.h"
#include "share/ofSharePipeline.h"
#include "share/ofSharePreview.h"
#include "share/ofxSyphonServer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <iostream>
#include <vector>

namespace {

constexpr int width = HiddenGLWindow::width, height = HiddenGLWindow::height;

// A hidden window and a server publishing under its own runtime folder.
struct Stage {
    HiddenGLWindow window;
    sharetest::RuntimeFolder runtime;
    ofxSyphonServer server;

    Stage() {
        // The server announces itself on every run of a benchmark; the table reads better without it.
        std::cout.setstate(std::ios::failbit);
        server.setName("Bench");
        std::cout.clear();
    }
    std::string socketPath() const { return (runtime.shareFolder() / "Bench").string(); }
};

bool ready(benchmark::State& state, const Stage& stage) {
    if (stage.window.ready()) return true;
    state.SkipWithError("no OpenGL 3.3 context (no display?)");
    return false;
}

void BM_PublishWithoutReader(benchmark::State& state) {
    Stage stage;
    if (!ready(state, stage)) return;
    for (auto _ : state) stage.server.publishScreen();
}

void BM_PublishWithReader(benchmark::State& state) {
    Stage stage;
    if (!ready(state, stage)) return;
    sharetest::FrameReader reader(stage.socketPath(), ofShareCaps(width, height, 60));
    const bool reading = reader.started() && sharetest::eventually([&] {
        stage.server.publishScreen();
        return !reader.next(10 * GST_MSECOND).empty();
    });
    if (!reading) {
        state.SkipWithError("no frame reached the reader");
        return;
    }
    for (auto _ : state) stage.server.publishScreen();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * width * height * 4);
}

void BM_ReadbackOnly(benchmark::State& state) {
    const HiddenGLWindow window;
    if (!window.ready()) {
        state.SkipWithError("no OpenGL 3.3 context (no display?)");
        return;
    }
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * 4);
    for (auto _ : state) benchmark::DoNotOptimize(ofReadFrameBGRA(frame.data(), width, height));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * width * height * 4);
}

// One preview picture with no output reading the frame back: the readback into the preview's own buffer and its
// hand-over (scaling and encoding run on GStreamer's threads), and taking the latest picture. At most ten a second.
void BM_PreviewPicture(benchmark::State& state) {
    const HiddenGLWindow window;
    if (!window.ready()) {
        state.SkipWithError("no OpenGL 3.3 context (no display?)");
        return;
    }
    ofSharePreview preview;
    auto now = ofSharePreview::Clock::now();
    std::vector<std::uint8_t> jpeg;
    std::int64_t pictures = 0;
    for (auto _ : state) {
        now += ofSharePreview::interval;
        preview.readAndPush(ofReadFrameBGRA, width, height, now);
        if (preview.take(jpeg)) ++pictures;
    }
    state.counters["pictures"] = static_cast<double>(pictures);
}

BENCHMARK(BM_PublishWithoutReader)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PublishWithReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadbackOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewPicture)->Unit(benchmark::kMillisecond);

}  // namespace
