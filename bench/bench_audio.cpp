// Audio in: the frame's cost of reading the signals and turning them into control messages, and the time from a
// click in a sound file to the frame that reads its onset. The sound files are made with sox.
#include "Modulation.h"
#include "audio/ofAudioIn.h"
#include "base/ofLog.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto framePeriod = std::chrono::microseconds(1000000 / 60);

// `seconds` of clicks every half second over a low tone that comes and goes each second; empty when sox fails.
std::string clickFile(int seconds) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "lumen-bench-audio";
    std::filesystem::create_directories(folder);
    const std::string click = (folder / "click.wav").string(), clicks = (folder / "clicks.wav").string(),
                      tone = (folder / "tone.wav").string(), take = (folder / "take.wav").string();
    const std::string repeats = std::to_string(seconds * 2 - 1), tones = std::to_string(seconds / 2 - 1);
    const std::string commands =
        "sox -n -r 44100 -c 1 " + click + " synth 0.03 sine 1000 fade h 0.002 0.03 0.025 pad 0 0.47 && " +
        "sox " + click + " " + clicks + " repeat " + repeats + " && " +
        "sox -n -r 44100 -c 1 " + tone + " synth 1 sine 80 pad 0 1 repeat " + tones + " && " +
        "sox -m -v 0.6 " + clicks + " -v 0.5 " + tone + " " + take;
    return std::system(commands.c_str()) == 0 ? take : "";
}

// One frame's modulation with audio in playing and the default table: reading the signals, stepping every row,
// queueing the messages. Frames come at 60 Hz, so the sound moves between them; the waits and the queue's
// emptying (the frame's drain) are outside the timing.
void BM_AudioModulationPerFrame(benchmark::State& state) {
    ofSetLogWarningsEnabled(false);
    const std::string take = clickFile(30);
    if (take.empty()) return state.SkipWithError("sox cannot make the sound file");
    ofxOscReceiver receiver;
    Modulation modulation;
    modulation.settings.audioSource = "file:" + take;
    modulation.settings.tablePath = "/nonexistent/lumen-bench/modulation.json";
    modulation.start(receiver);
    PerformerSettings performer;
    performer.restoreStartValues();
    const SetupSettings config;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Clock::time_point frame = Clock::now();
    ofxOscMessage taken;
    std::size_t messages = 0;
    for (auto _ : state) {
        modulation.step(performer, config, Clock::now());
        state.PauseTiming();
        while (receiver.getNextMessage(taken)) ++messages;
        std::this_thread::sleep_until(frame += framePeriod);
        state.ResumeTiming();
    }
    state.counters["messages_per_frame"] = static_cast<double>(messages) / static_cast<double>(state.iterations());
    modulation.stop();
}
BENCHMARK(BM_AudioModulationPerFrame)->Unit(benchmark::kMicrosecond)->Iterations(900);

// Frames at 60 Hz read audio in while a file of clicks plays; for each onset, the time from its click being due
// to be heard to the start of the frame that read it (that frame's update acts on it, and it draws the result).
void BM_AudioClickToFrame(benchmark::State& state) {
    ofSetLogWarningsEnabled(false);
    const std::string take = clickFile(12);
    if (take.empty()) return state.SkipWithError("sox cannot make the sound file");
    std::vector<double> latencies;
    for (auto _ : state) {
        ofAudioIn audioIn;
        ofAudioSettings settings;
        settings.source = "file:" + take;
        audioIn.start(settings);
        ofAudioSignals signals;
        const Clock::time_point end = Clock::now() + std::chrono::seconds(12);
        for (Clock::time_point frame = Clock::now(); frame < end; frame += framePeriod) {
            std::this_thread::sleep_until(frame);
            const Clock::time_point read = Clock::now();
            audioIn.read(signals);
            for (const ofAudioOnset& onset : signals.onsets) {
                const Clock::time_point due = onset.found - std::chrono::duration_cast<Clock::duration>(
                                                                std::chrono::duration<double>(onset.foundLate));
                latencies.push_back(std::chrono::duration<double, std::milli>(read - due).count());
            }
        }
        audioIn.stop();
    }
    if (latencies.empty()) return state.SkipWithError("no onset was found");
    std::sort(latencies.begin(), latencies.end());
    double sum = 0;
    for (const double latency : latencies) sum += latency;
    state.counters["onsets"] = static_cast<double>(latencies.size());
    state.counters["mean_ms"] = sum / static_cast<double>(latencies.size());
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["max_ms"] = latencies.back();
}
BENCHMARK(BM_AudioClickToFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
