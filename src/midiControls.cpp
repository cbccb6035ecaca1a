// MIDI in the instrument: started with it, and learned or forgotten by control messages.
#include "testApp.h"

namespace {

// The control address a learn or a forget names, or false after one line saying what is missing.
bool controlAddressOf(const ofxOscMessage& message, std::string& address, IgnoredLines& ignoredLines) {
    if (message.getNumArgs() < 1 || message.getArgType(0) != OFXOSC_TYPE_STRING) {
        ignoredLines.report(message.getAddress(), "needs a control's address");
        return false;
    }
    address = message.getArgAsString(0);
    return true;
}

}  // namespace

// A replay takes no live input unless it overdubs: its MIDI messages are in the recording already.
void testApp::startMidi() {
    if (!performance.listensLive()) return;
    midi.start(
        oscReceiver, [this](const ofxOscMessage& message) { webSurface.publish(message); },
        [this](ofMidiClock message, MidiClockFollower::Clock::time_point at) { tempo.sources.hearMidiClock(message, at); });
}

// A replayed learn or forget does nothing (what the learned control did is recorded as its own messages); in an
// overdub, a live one acts.
void testApp::learnMidi(const ofxOscMessage& message) {
    std::string address;
    if (!takingReplayed_ && controlAddressOf(message, address, ignoredLines_)) midi.learn(address);
}

void testApp::forgetMidi(const ofxOscMessage& message) {
    std::string address;
    if (!takingReplayed_ && controlAddressOf(message, address, ignoredLines_)) midi.forget(address);
}
