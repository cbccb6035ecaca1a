// The control path: how many queued controller messages one update handles per second, and how soon a
// datagram sent to the control port is waiting in the queue for the next frame.
#include "BenchSupport.h"
#include "StagedApp.h"

#include "base/ofLog.h"
#include "math/ofMath.h"
#include "osc/ofxOscSender.h"
#include "testApp.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

constexpr int messagesPerFrame = 1000;

// A fader or, one time in ten, a second-pad spawn.
ofxOscMessage mixedMessage(int i) {
    ofxOscMessage message;
    if (i % 10 == 0) {
        message.setAddress("/pad/2");
        message.addFloatArg(ofRandom(1));
        message.addFloatArg(ofRandom(1));
    } else {
        static const char* const faders[] = {"/1/multifader1/1", "/1/multifader1/2", "/1/ringFader/1", "/link/1",
                                             "/brightness/2"};
        message.setAddress(faders[i % 5]);
        message.addFloatArg(ofRandom(1));
    }
    return message;
}

void waitUntilQueued(const ofxOscReceiver& receiver, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (receiver.queuedCount() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

void BM_HandleQueuedMessages(benchmark::State& state) {
    ofSetLogWarningsEnabled(false);
    testApp app;
    stageApp(app);
    // Every spawn is handled, however long the sending between two frames takes: no frame rate floor.
    app.population.spawnGuard.setLimits({0});
    if (!app.oscReceiver.setup(0)) {
        state.SkipWithError("cannot listen on a UDP port");
        return;
    }
    ofxOscSender controller;
    controller.setup("127.0.0.1", app.oscReceiver.getPort());
    const SilentConsole silent;
    for (auto _ : state) {
        state.PauseTiming();
        app.population.balls.clear();
        // In bursts the socket's buffer can hold, so that none is lost before the listener reads it.
        for (int i = 0; i < messagesPerFrame; ++i) {
            controller.sendMessage(mixedMessage(i));
            if (i % 100 == 99) waitUntilQueued(app.oscReceiver, static_cast<std::size_t>(i + 1));
        }
        state.ResumeTiming();
        app.receiveOscMessage();
    }
    state.counters["messages_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * messagesPerFrame, benchmark::Counter::kIsRate);
}

// From sendto on the controller's side to the message waiting in the instrument's queue.
void BM_DatagramToQueue(benchmark::State& state) {
    ofSetLogWarningsEnabled(false);
    ofxOscReceiver receiver;
    if (!receiver.setup(0)) {
        state.SkipWithError("cannot listen on a UDP port");
        return;
    }
    ofxOscSender controller;
    controller.setup("127.0.0.1", receiver.getPort());
    ofxOscMessage pad;
    pad.setAddress("/pad/2");
    pad.addFloatArg(0.5f);
    pad.addFloatArg(0.5f);
    ofxOscMessage received;
    for (auto _ : state) {
        controller.sendMessage(pad);
        while (!receiver.getNextMessage(received)) {
        }
    }
}

}  // namespace

BENCHMARK(BM_HandleQueuedMessages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DatagramToQueue)->Unit(benchmark::kMicrosecond)->UseRealTime();
