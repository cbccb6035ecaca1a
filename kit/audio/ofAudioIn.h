#pragma once

// Audio in: a GStreamer pipeline that listens to one source, converts whatever it gives to the analysis's own
// format, and turns it into signals (level, three bands, onsets) on GStreamer's threads. The frame reads the
// latest signals without waiting. A source that cannot be opened, or goes away, is said in one line; the signals
// fall to 0 and the source is tried again until it is back.

#include "audio/ofAudioSettings.h"
#include "audio/ofAudioSignals.h"
#include "audio/ofAudioSource.h"
#include "audio/ofEnvelope.h"
#include "audio/ofOnsetDetector.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class ofAudioIn {
public:
    static constexpr int sampleRate = 44100;

    ofAudioIn();
    ~ofAudioIn();
    ofAudioIn(const ofAudioIn&) = delete;
    ofAudioIn& operator=(const ofAudioIn&) = delete;

    // Starts listening to settings.source on a thread of its own; false, with one line on standard error, when
    // the source names nothing audio in knows (then nothing listens).
    bool start(const ofAudioSettings& settings);
    void stop();
    bool isRunning() const { return worker_.joinable(); }
    // The latest signals, and the onsets found since the previous call; never waits on the analysis.
    void read(ofAudioSignals& signals);

    // GStreamer's callbacks (public for their C trampolines only).
    struct Pipeline;
    void takeMessage(void* message);
    void takeSamples(void* sample);

private:
    void keepListening();
    bool open();
    void close();
    void wentDown(const std::string& reason);
    bool foundNoJackCapturePorts(void* message) const;
    void leaveJackUnconnected();
    void ended();
    void takeLevel(const void* structure);
    void takeBands(const void* structure);
    void zeroSignals();
    void publishOnset(double streamTime, double bufferStart);

    ofAudioSettings settings_;
    ofAudioSource source_;

    // What the frame reads.
    std::atomic<float> level_{0}, low_{0}, mid_{0}, high_{0}, onset_{0};
    std::mutex onsetsMutex_;
    std::vector<ofAudioOnset> onsets_;

    // GStreamer's streaming threads' own.
    ofEnvelope levelEnvelope_, lowEnvelope_, midEnvelope_, highEnvelope_, onsetEnvelope_;
    std::unique_ptr<ofOnsetDetector> detector_;
    double firstSampleTime_ = -1;

    // The worker that opens the source and opens it again after it went down.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false, down_ = false, ended_ = false, saidDown_ = false;
    // Set once JACK was found without physical capture ports: the source is opened unconnected from then on.
    bool jackUnconnected_ = false;
    std::unique_ptr<Pipeline> pipeline_;
    std::thread worker_;
};
