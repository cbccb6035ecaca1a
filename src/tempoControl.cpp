// The tempo in the instrument: the clock's step and its sources' messages at the start of each frame, the tempo's
// control messages, the pads held for the beat, and what the pages are told.
#include "testApp.h"

#include "app/ofAppRunner.h"
#include "base/ofUtils.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

bool isOn(const ofxOscMessage& message) { return message.getNumArgs() > 0 && message.getArgAsFloat(0) != 0; }

}  // namespace

// The sources run only where the run takes live input: in a replay their effects are in the recording.
void testApp::startTempo() {
    restartTempoClock();
    if (!performance.listensLive()) return;
    if (tempo.settings.link) tempo.sources.startLink(tempo.clock.bpm());
}

// The clock steps first, so that the frame's signals are known before anything acts on them; the sources' messages
// then join the queue, to be handled in this frame's drain.
void testApp::stepTempo() {
    tempo.clock.advanceFrame();
    if (!performance.listensLive()) return;
    tempo.sourceMessages.clear();
    tempo.sources.poll(tempo.clock, tempo.sourceMessages);
    if (!tempo.sourceMessages.empty()) oscReceiver.enqueue(tempo.sourceMessages);
}

// The clock as at the first start: its tempo, its beat at 0, running; no pad waits for a beat of the clock before.
void testApp::restartTempoClock() {
    tempo.clock = TempoClock();
    tempo.clock.setFrameRate(tempo.settings.framesPerSecond);
    tempo.heldPads.clear();
}

TempoClock::FrameSignals testApp::tempoSignals() const { return tempo.clock.frameSignals(); }

float testApp::flightSpeedFactor() const {
    return settings.cameraOnTempo ? static_cast<float>(tempo.clock.bpm() / TempoClock::defaultBpm) : 1.0f;
}

// A live spawn waits, while pads are quantised and the clock runs, for the frame whose step crosses the next beat
// or half-beat; one that comes in that very frame goes at once.
bool testApp::holdForBeat(const ofxOscMessage& message) {
    if (settings.quantise == 0 || !tempo.clock.running() || tempo.clock.crossed(settings.quantise)) return false;
    if (tempo.heldPads.size() < Tempo::mostHeldPads) tempo.heldPads.push_back(message);
    return true;
}

// The held pads go on the frame of the beat, before that frame's live messages, or at once when quantising
// stops or the clock does.
void testApp::releaseHeldPads() {
    const bool due = settings.quantise == 0 || !tempo.clock.running() || tempo.clock.crossed(settings.quantise);
    if (!due || tempo.heldPads.empty()) return;
    for (const ofxOscMessage& message : tempo.heldPads) takeLiveSpawn(message);
    tempo.heldPads.clear();
}

// A tempo from a source names it, so the leader is known; a controller's leads in its turn.
void testApp::setTempo(const ofxOscMessage& message) {
    const double bpm = message.getNumArgs() > 0 ? message.getArgAsFloat(0) : 0;
    if (!tempo.clock.setBpm(bpm)) {
        return ignoredLines_.report(tempoAddress::tempo, "tempo out of range (" + ofToString(TempoClock::slowestBpm) +
                                                             ".." + ofToString(TempoClock::fastestBpm) + ")");
    }
    const bool named = message.getNumArgs() > 1 && message.getArgType(1) == OFXOSC_TYPE_STRING;
    if (!takingReplayed_) tempo.sources.heard(TempoSources::sourceNamed(named ? message.getArgAsString(1) : ""));
    std::cout << "tempo : " << static_cast<float>(bpm) << std::endl;
}

void testApp::moveBeat(const ofxOscMessage& message) {
    if (message.getNumArgs() < 1 || !tempo.clock.setBarBeat(message.getArgAsFloat(0))) {
        ignoredLines_.report(tempoAddress::beat,
                             "needs a beat within the bar (0.." + ofToString(TempoClock::barBeats) + ")");
    }
}

void testApp::startBeat(const ofxOscMessage&) {
    tempo.clock.start();
    std::cout << "tempo started" << std::endl;
}

void testApp::stopBeat(const ofxOscMessage&) {
    tempo.clock.stop();
    std::cout << "tempo stopped" << std::endl;
}

void testApp::resumeBeat(const ofxOscMessage&) {
    tempo.clock.resume();
    std::cout << "tempo continued" << std::endl;
}

// A replayed tap does nothing: the tempo and the beat it gave are recorded as their own messages. A tap that
// makes a tempo puts the beat on it too.
void testApp::tapTempo(const ofxOscMessage&) {
    if (takingReplayed_) return;
    const auto bpm = tempo.sources.tap(TapTempo::Clock::now());
    if (!bpm) return;
    takeMessage(tempoMessage(std::clamp(*bpm, TempoClock::slowestBpm, TempoClock::fastestBpm),
                             TempoSources::Source::Tap));
    ofxOscMessage onTheBeat;
    onTheBeat.setAddress(tempoAddress::beat);
    onTheBeat.addFloatArg(static_cast<float>(std::fmod(std::round(tempo.clock.barBeat()), TempoClock::barBeats)));
    takeMessage(onTheBeat);
}

// The tap key: a live key press is a tap, a replayed one does nothing.
void testApp::tapFromKey() {
    if (performance.inputIsReplayed()) return;
    ofxOscMessage message;
    message.setAddress(tempoAddress::tap);
    takeMessage(message);
}

// The number is checked before it is made whole: NaN, or one past an int's range, has no whole part to take.
void testApp::switchQuantise(const ofxOscMessage& message) {
    const float asked = message.getNumArgs() > 0 ? message.getArgAsFloat(0) : -1;
    if (!(asked > -1 && asked < 3)) {
        return ignoredLines_.report(message.getAddress(), "needs 0 (off), 1 (beats) or 2 (half-beats)");
    }
    const int subdivisions = static_cast<int>(asked);
    settings.quantise = subdivisions;
    std::cout << "quantise : " << subdivisions << std::endl;
}

void testApp::switchFlightOnTempo(const ofxOscMessage& message) {
    settings.cameraOnTempo = isOn(message);
    std::cout << "camera on tempo : " << settings.cameraOnTempo << std::endl;
}

// The pages alone are told the tempo and the beat within the bar.
void testApp::publishTempo() {
    ofxOscMessage message;
    message.setAddress(tempoAddress::pageBpm);
    message.addFloatArg(static_cast<float>(tempo.clock.bpm()));
    webSurface.publish(message);
    message.clear();
    message.setAddress(tempoAddress::pageCount);
    message.addIntArg(static_cast<int>(std::floor(tempo.clock.barBeat())) + 1);
    webSurface.publish(message);
}
