// Modulation in the instrument: started with it, and stepped at the start of each update.
#include "testApp.h"

#include "files/ofFileUtils.h"

namespace {

const char* const modulationFileName = "modulation.json";

}  // namespace

// A replay takes no live input unless it overdubs: what the sound did is in the recording already.
void testApp::startModulation() {
    if (!performance.listensLive()) return;
    if (modulation.settings.tablePath.empty()) modulation.settings.tablePath = ofToDataPath(modulationFileName);
    modulation.start(oscReceiver);
}

// Queued before the drain, so the modulation acts in this frame and is recorded with the frame's other messages.
// The tempo clock has stepped already: its pulses and phase are this frame's.
void testApp::stepModulation() {
    const TempoClock::FrameSignals beat = tempoSignals();
    modulation.setTempoSignals(beat.beatPulse, beat.barPulse, beat.phase);
    modulation.step(settings, config, Modulation::Clock::now());
}
