// The tempo's main-thread cost per frame: the clock's step and the sources' poll, with a MIDI clock ticking and a
// Link session joined. Link runs in a network namespace of the benchmark's own (it needs root): its multicast
// never reaches the machine's network.
#include "TempoClock.h"
#include "TempoSources.h"

#include <benchmark/benchmark.h>
#include <sched.h>

#include <vector>

namespace {

bool inNamespaceOfItsOwn() {
    static const bool entered = unshare(CLONE_NEWNET) == 0;
    return entered;
}

void BM_TempoFrame(benchmark::State& state) {
    const bool withLink = state.range(0) != 0;
    if (withLink && !inNamespaceOfItsOwn()) return state.SkipWithError("no network namespace (run as root)");
    TempoClock clock;
    TempoSources sources;
    if (withLink) sources.startLink(clock.bpm());
    // A running MIDI clock: its fit over four beats of ticks is the heaviest part of a poll.
    auto at = MidiClockFollower::Clock::now();
    sources.hearMidiClock(ofMidiClock::Start, at);
    for (int tick = 0; tick < 4 * MidiClockFollower::ticksPerBeat + 1; ++tick) {
        sources.hearMidiClock(ofMidiClock::Tick, at);
        at += std::chrono::microseconds(20833);
    }
    std::vector<ofxOscMessage> messages;
    for (auto _ : state) {
        clock.advanceFrame();
        messages.clear();
        sources.poll(clock, messages);
        benchmark::DoNotOptimize(messages.data());
        benchmark::DoNotOptimize(clock.frameSignals());
    }
}
BENCHMARK(BM_TempoFrame)->ArgName("link")->Arg(0)->Arg(1);

}  // namespace
