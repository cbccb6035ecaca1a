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
void testApp::stepModulation() { modulation.step(settings, config, Modulation::Clock::now()); }
