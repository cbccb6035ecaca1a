#pragma once

// Onsets in a mono stream of samples, found by aubio's onset detector a hop at a time.

#include <cstddef>
#include <memory>
#include <vector>

class ofOnsetDetector {
public:
    static constexpr unsigned hopSize = 256;
    static constexpr unsigned windowSize = 1024;

    explicit ofOnsetDetector(unsigned sampleRate);
    ~ofOnsetDetector();
    ofOnsetDetector(const ofOnsetDetector&) = delete;
    ofOnsetDetector& operator=(const ofOnsetDetector&) = delete;

    // Takes `count` samples; each onset they complete is handed to `found` with its time in seconds from the
    // first sample taken. False when aubio could not be set up (nothing is found then).
    template <typename Found>
    bool take(const float* samples, std::size_t count, Found&& found) {
        if (!onset_) return false;
        for (std::size_t i = 0; i < count; ++i) {
            pending_.push_back(samples[i]);
            if (pending_.size() < hopSize) continue;
            if (double time = 0; detectHop(time)) found(time);
            pending_.clear();
        }
        return true;
    }

private:
    struct Aubio;
    bool detectHop(double& time);

    unsigned sampleRate_;
    std::unique_ptr<Aubio> onset_;
    std::vector<float> pending_;
};
