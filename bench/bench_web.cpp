// The web surface: a page's message from its arrival to the receiver's queue; a whole frame with 50 pages
// following the feedback against none; the feedback bytes each page gets a second; a whole frame with a page
// that shows the stage's preview against one that does not.
#include "BenchSupport.h"
#include "GraphicsTestSupport.h"
#include "StagedApp.h"
#include "WebSocketTestClient.h"

#include "base/ofLog.h"
#include "graphics/ofRenderer.h"
#include "math/ofMath.h"
#include "osc/ofxOscEncode.h"
#include "share/ofFrameShareSettings.h"
#include "testApp.h"
#include "web/ofWebControlServer.h"

#include <benchmark/benchmark.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

const std::string benchKey = "bench-web-key-0123456789";

std::vector<char> encoded(const ofxOscMessage& message) {
    std::vector<char> bytes(128);
    bytes.resize(ofxOscEncodeBundle(&message, 1, bytes.data(), bytes.size()));
    return bytes;
}

std::vector<char> encodedFader(float value) {
    ofxOscMessage message;
    message.setAddress("/link/1");
    message.addFloatArg(value);
    return encoded(message);
}

void BM_WebMessageToQueue(benchmark::State& state) {
    ofSetLogWarningsEnabled(false);
    ofxOscReceiver receiver;
    ofWebControlServer server;
    // Unlimited here: the loop sends as fast as the server takes.
    if (!server.start({true, 0, benchKey, 1e12, 1e12}, receiver)) return state.SkipWithError("cannot start the server");
    WebSocketTestClient page(server.port(), benchKey);
    if (!page.open()) return state.SkipWithError("no WebSocket");
    const std::vector<char> message = encodedFader(0.5f);
    ofxOscMessage taken;
    for (auto _ : state) {
        page.sendBinary(message);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!receiver.getNextMessage(taken)) {
            if (std::chrono::steady_clock::now() > giveUp) return state.SkipWithError("a message was lost");
        }
    }
}

// Reads and drops whatever the pages are sent, as a browser would, on a thread of its own.
class PageReaders {
public:
    PageReaders(int port, int count) {
        for (int i = 0; i < count; ++i) pages_.push_back(std::make_unique<WebSocketTestClient>(port, benchKey));
        thread_ = std::thread([this] { drain(); });
    }
    ~PageReaders() {
        stop_ = true;
        thread_.join();
    }
    WebSocketTestClient& page(int index) { return *pages_[static_cast<std::size_t>(index)]; }
    bool allOpen() const {
        for (const auto& page : pages_) {
            if (!page->open()) return false;
        }
        return true;
    }

private:
    void drain() {
        std::vector<pollfd> fds;
        for (const auto& page : pages_) fds.push_back({page->fd(), POLLIN, 0});
        std::vector<char> sink(65536);
        while (!stop_) {
            if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
            for (const pollfd& fd : fds) {
                if (fd.revents & POLLIN) (void)::read(fd.fd, sink.data(), sink.size());
            }
        }
    }

    std::vector<std::unique_ptr<WebSocketTestClient>> pages_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// 300 live balls, the feedback published every frame, the frames not published (so nothing else reads them back),
// the surface served.
void stageWithSurface(testApp& app) {
    ofFrameShareSettings sharing;
    sharing.enabled = false;
    app.syphonServer.setSettings(sharing);
    stageWholeFrame(app, 300, true);
    app.settings.lifeSpeed = 1;
    app.webSettings = {true, 0, benchKey, 1000};
    app.serveWebSurface();
}

void updateAndDraw(testApp& app) {
    app.update();
    app.draw();
    ofRendererFinishFrame();
}

// Runs the frames unpaced; the seconds they took.
double timeFrames(benchmark::State& state, testApp& app) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) updateAndDraw(app);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Arg 0: pages connected.
void BM_FrameWithPages(benchmark::State& state) {
    ofSetLogWarningsEnabled(false);
    HiddenGLWindow window;
    if (!window.ready()) return state.SkipWithError("no OpenGL 3.3 window (run under xvfb-run)");
    testApp app;
    stageWithSurface(app);
    const int pageCount = static_cast<int>(state.range(0));
    PageReaders pages(app.webSurface.port(), pageCount);
    if (!pages.allOpen()) return state.SkipWithError("a page did not connect");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::uint64_t bytesBefore = app.webSurface.counters().feedbackBytesSent;
    const double seconds = timeFrames(state, app);
    const double bytes = static_cast<double>(app.webSurface.counters().feedbackBytesSent - bytesBefore);
    state.counters["pages"] = pageCount;
    state.counters["feedback_bytes_per_s_per_page"] = pageCount ? bytes / seconds / pageCount : 0;
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Arg 0: whether the one page connected shows the preview. Watched, the preview reads the frame back itself (no
// output does here), at most ten times a second, and scales and encodes it on GStreamer's threads.
void BM_FrameWithPreview(benchmark::State& state) {
    ofSetLogWarningsEnabled(false);
    HiddenGLWindow window;
    if (!window.ready()) return state.SkipWithError("no OpenGL 3.3 window (run under xvfb-run)");
    testApp app;
    stageWithSurface(app);
    PageReaders pages(app.webSurface.port(), 1);
    if (!pages.allOpen()) return state.SkipWithError("the page did not connect");
    const bool watched = state.range(0) != 0;
    if (watched) {
        ofxOscMessage show;
        show.setAddress("/preview");
        show.addIntArg(1);
        pages.page(0).sendBinary(encoded(show));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Watched, the frames are timed once the page has its first picture: the preview's pipeline is built.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (watched && app.webSurface.counters().previewBytesSent == 0) {
        if (std::chrono::steady_clock::now() > giveUp) return state.SkipWithError("the page got no preview");
        updateAndDraw(app);
    }
    const std::uint64_t bytesBefore = app.webSurface.counters().previewBytesSent;
    const double seconds = timeFrames(state, app);
    const double bytes = static_cast<double>(app.webSurface.counters().previewBytesSent - bytesBefore);
    state.counters["watched"] = watched;
    state.counters["preview_bytes_per_s"] = bytes / seconds;
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_WebMessageToQueue)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_FrameWithPages)->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_FrameWithPreview)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
