#pragma once

// Modulation: the signals of audio in and of the tempo clock moving controls through the modulation table. Each
// frame, before the drain, it turns the signals into control messages queued on the receiver, so a recording holds
// what they did and a replay never listens again.

#include "ModulationTable.h"
#include "PerformerSettings.h"
#include "SetupSettings.h"
#include "audio/ofAudioIn.h"
#include "audio/ofAudioSignals.h"
#include "osc/ofxOscMessage.h"
#include "osc/ofxOscReceiver.h"

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

struct ModulationSettings {
    // What audio in listens to ("default", "jack", "pulse:NAME", "file:PATH"); empty: nothing listens.
    std::string audioSource;
    // The performer's table; the defaults apply when it is missing and audio in is on.
    std::string tablePath;
};

class Modulation {
public:
    using Clock = std::chrono::steady_clock;
    // A fader the performer moved this recently is theirs alone: modulation leaves it until they let go.
    static constexpr std::chrono::milliseconds handsOnTime{500};

    ModulationSettings settings;

    // Reads the table (a broken one: one line on standard error, and the defaults) and starts audio in; the
    // messages go to `receiver`, which must outlive this. Nothing is modulated unless audio in is on or the
    // performer has a table.
    void start(ofxOscReceiver& receiver);
    void stop();
    bool isOn() const { return on_; }
    const ModulationTable& table() const { return table_; }

    // Once a frame, before step: the tempo clock's pulses and phase for this frame.
    void setTempoSignals(bool beatPulse, bool barPulse, float phase);
    // Once a frame: this frame's signals from audio in (what step reads when audio in is on).
    void setAudioSignals(const ofAudioSignals& signals);
    // Queues the frame's control messages: each modulated fader added to the performer's own position, and each
    // pulse's presses and spawns. Audio in's signals are read first when it is on; the onsets are used up.
    void step(const PerformerSettings& performer, const SetupSettings& config, Clock::time_point now);

private:
    // A modulated fader: the performer's position, what modulation last sent and when, and when the performer
    // last moved it.
    struct Fader {
        float performer = 0;
        float sent = -1;
        bool hasSent = false;
        Clock::time_point sentAt{};
        Clock::time_point touched{};
        float offset = 0;
    };
    float signalValue(ModulationSignal signal) const;
    int pulses(ModulationSignal signal) const;
    void stepFaders(const PerformerSettings& performer, const SetupSettings& config, Clock::time_point now,
                    float seconds, std::vector<ofxOscMessage>& messages);
    void stepFader(const std::string& address, Fader& fader, float position, Clock::time_point now,
                   std::vector<ofxOscMessage>& messages);
    void firePulses(std::vector<ofxOscMessage>& messages);
    void press(const ModulationRow& row, std::vector<ofxOscMessage>& messages);
    void printOnsets() const;

    ModulationTable table_;
    bool on_ = false;
    ofxOscReceiver* receiver_ = nullptr;
    ofAudioIn audioIn_;
    ofAudioSignals audio_;
    bool beat_ = false, bar_ = false;
    float phase_ = 0;
    // Each row's smoothed contribution, and each modulated fader by address.
    std::vector<float> smoothed_;
    std::map<std::string, Fader> faders_;
    Clock::time_point lastStep_{};
    std::vector<ofxOscMessage> messages_;
    // Random pad positions come from a generator of modulation's own, so the stage's draws stay as they are.
    std::mt19937 random_{std::random_device{}()};
};
