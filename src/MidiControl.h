#pragma once

// MIDI controllers as a way into the one control path: their messages mapped to control messages on the
// receiver's queue, learn, the mapping file, and the feedback of the faders to the hardware.

#include "MidiMapping.h"
#include "PerformerSettings.h"
#include "SetupSettings.h"
#include "base/ofRateLimiter.h"
#include "midi/ofMidiPorts.h"
#include "midi/ofMidiSettings.h"
#include "osc/ofxOscMessage.h"
#include "osc/ofxOscReceiver.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

struct MidiSettings {
    ofMidiSettings ports;
    // The mapping file; empty: $XDG_CONFIG_HOME/lumenograph/midi.json (~/.config when unset or relative).
    std::string mappingPath;
};

class MidiControl {
public:
    using Clock = std::chrono::steady_clock;
    using Publish = std::function<void(const ofxOscMessage&)>;
    // Feedback goes out at most this often, and not to a control the hardware moved this recently (a motor fader
    // under the hand would fight a value it did not send).
    static constexpr std::chrono::microseconds feedbackInterval{1000000 / 30 + 1};
    static constexpr std::chrono::milliseconds handsOnTime{500};

    MidiSettings settings;

    // Reads the mapping file (a broken one: one line on standard error and no mapping) and, unless the settings
    // turn MIDI off, opens the ports; mapped messages are queued on `receiver`, which must outlive this. What
    // the pages are told of the mapping and of learn goes to `publish`, at once and on each change. The inputs'
    // clock goes to `clock`, on their threads, apart from the mapping.
    void start(ofxOscReceiver& receiver, Publish publish, ofMidiPorts::ClockReceiver clock);
    bool isRunning() const { return ports_.isRunning(); }
    // Arms learn for `address` ("" disarms it), or says in one line why not. A peer can send these without end:
    // arming the control already armed says nothing, and each kind of refusal is said once a second at most.
    void learn(const std::string& address);
    // Clears what drives `address`, or says why not as learn does.
    void forget(const std::string& address);
    // Once a frame: finishes a learn (its line, the file, the pages) and sends the hardware the CC-mapped faders
    // that changed.
    void update(const PerformerSettings& performer, const SetupSettings& config);

    // A message from an input, on its backend's thread: learned when learn is armed, else mapped and queued.
    void receive(const ofMidiEvent& event);
    static std::string defaultMappingPath();

private:
    struct DeviceValue {
        int value = -1;
        Clock::time_point touched{};
    };
    void readMapping();
    void saveMapping();
    void publishAll();
    void publishMapping(const std::string& address);
    void publishLearning();
    // Writes `line` unless one of its kind was written within the second; the next says how many were held back.
    static void refuse(ofRateLimiter& lines, const std::string& line);
    void sendFeedback(const PerformerSettings& performer, const SetupSettings& config, Clock::time_point now);

    ofRateLimiter notLearnableLines_, midiOffLines_, nothingDrivesLines_;

    ofxOscReceiver* receiver_ = nullptr;
    Publish publish_;
    std::string mappingPath_;

    // Shared with the inputs' threads.
    std::mutex mutex_;
    MidiMapping mapping_;
    std::string learning_;
    // A learn finished by an input, for the frame to report: the control, its source, the control the source
    // drove before.
    struct Learned {
        std::string address;
        MidiSource source;
        std::optional<std::string> previous;
    };
    std::optional<Learned> learned_;
    // Each CC-mapped control's value as the hardware last had it, sent or received.
    std::map<std::string, DeviceValue> deviceValues_;

    // The frame's own.
    Clock::time_point lastFeedback_{};
    std::uint64_t outputsSeen_ = 0;

    // Last, so that it is stopped first: its threads use everything above.
    ofMidiPorts ports_;
};
