// MIDI: a controller's message from its arrival (the input's callback: parse, map) to the control message waiting
// in the receiver's queue.
#include "MidiControl.h"
#include "base/ofLog.h"
#include "midi/ofMidiParser.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

void BM_MidiMessageToQueue(benchmark::State& state) {
    ofSetLogWarningsEnabled(false);
    ofxOscReceiver receiver;
    MidiControl midi;
    // The default mapping (no file), no ports: the callback's work alone.
    midi.settings.ports.enabled = false;
    midi.settings.mappingPath = "/nonexistent/lumenograph-bench/midi.json";
    midi.start(receiver, {}, {});
    ofMidiParser parser;
    std::vector<ofMidiEvent> events;
    std::vector<ofMidiClock> clock;
    ofxOscMessage taken;
    unsigned char bytes[] = {0xB0, 1, 0};
    for (auto _ : state) {
        bytes[2] = static_cast<unsigned char>((bytes[2] + 1) & 0x7F);
        const auto arrived = std::chrono::steady_clock::now();
        parser.readBytes(bytes, sizeof bytes, events, clock);
        for (const ofMidiEvent& event : events) midi.receive(event);
        const auto queued = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(queued - arrived).count());
        if (!receiver.getNextMessage(taken)) return state.SkipWithError("the message was not queued");
    }
}
BENCHMARK(BM_MidiMessageToQueue)->UseManualTime();

}  // namespace
