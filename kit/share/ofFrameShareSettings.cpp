#include "share/ofFrameShareSettings.h"

namespace {

ofFrameShareSettings& current() {
    static ofFrameShareSettings settings;
    return settings;
}

}  // namespace

void ofSetFrameShareSettings(const ofFrameShareSettings& settings) { current() = settings; }
const ofFrameShareSettings& ofGetFrameShareSettings() { return current(); }
