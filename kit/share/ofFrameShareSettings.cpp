// How frames are shared, as the command line set it.
#include "share/ofFrameShareSettings.h"

namespace {

ofFrameShareSettings& current() {
    static ofFrameShareSettings settings;
    return settings;
}

}  // namespace

void ofSetFrameShareSettings(const ofFrameShareSettings& settings) { current() = settings; }
const ofFrameShareSettings& ofGetFrameShareSettings() { return current(); }
