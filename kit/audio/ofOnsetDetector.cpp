// aubio's onset detector, fed a hop at a time.
#include "audio/ofOnsetDetector.h"

#include "base/ofLog.h"

#include <aubio/aubio.h>

#include <algorithm>

struct ofOnsetDetector::Aubio {
    aubio_onset_t* onset = nullptr;
    fvec_t* hop = nullptr;
    fvec_t* found = nullptr;
    ~Aubio() {
        if (onset) del_aubio_onset(onset);
        if (hop) del_fvec(hop);
        if (found) del_fvec(found);
    }
};

// The high-frequency-content method answers a drum's attack and a tone's start fast; onsets closer than 50 ms
// count as one.
ofOnsetDetector::ofOnsetDetector(unsigned sampleRate) : sampleRate_(sampleRate), onset_(std::make_unique<Aubio>()) {
    onset_->onset = new_aubio_onset("hfc", windowSize, hopSize, sampleRate);
    onset_->hop = new_fvec(hopSize);
    onset_->found = new_fvec(1);
    if (!onset_->onset || !onset_->hop || !onset_->found) {
        ofLogError("audio") << "the onset detector cannot start, so no onset is found";
        onset_.reset();
        return;
    }
    aubio_onset_set_minioi_ms(onset_->onset, 50);
    aubio_onset_set_silence(onset_->onset, -60);
    pending_.reserve(hopSize);
}

ofOnsetDetector::~ofOnsetDetector() = default;

bool ofOnsetDetector::detectHop(double& time) {
    std::copy(pending_.begin(), pending_.end(), onset_->hop->data);
    aubio_onset_do(onset_->onset, onset_->hop, onset_->found);
    if (onset_->found->data[0] == 0) return false;
    time = static_cast<double>(aubio_onset_get_last(onset_->onset)) / sampleRate_;
    return true;
}
