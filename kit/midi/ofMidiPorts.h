#pragma once

// MIDI controllers over RtMidi: the inputs of ALSA's sequencer and of JACK, opened as they appear and closed as
// they go, and the outputs of the same devices for their feedback.

#include "midi/ofMidiEchoFilter.h"
#include "midi/ofMidiParser.h"
#include "midi/ofMidiSettings.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The ports are watched by a thread of their own, which rescans every second, opens and closes ports and sends
// the outgoing messages: no caller waits on a backend. Each input's messages reach the receiver on that
// backend's thread, parsed, without the echoes of what its device was sent. A backend this machine lacks (no
// sequencer device, no JACK server) is left out quietly and tried again at each rescan.
class ofMidiPorts {
public:
    using Receiver = std::function<void(const ofMidiEvent&)>;
    // A clock message and when it arrived.
    using ClockReceiver = std::function<void(ofMidiClock, std::chrono::steady_clock::time_point)>;
    static constexpr std::chrono::seconds rescanInterval{1};

    ofMidiPorts();
    ~ofMidiPorts();
    ofMidiPorts(const ofMidiPorts&) = delete;
    ofMidiPorts& operator=(const ofMidiPorts&) = delete;

    // Starts watching: every input whose name contains settings.nameFilter is opened, except ports that echo what
    // they are sent ("Through" in their names, in any case) unless the filter names one; with one line on standard
    // output as it is ("MIDI controller: NAME") and as it goes ("MIDI controller gone: NAME"). Its channel
    // messages go to `receiver`, its clock to `clock` (none: dropped); neither may change until stop.
    void start(const ofMidiSettings& settings, Receiver receiver, ClockReceiver clock);
    // Does what was posted before, closes every port and ends the thread.
    void stop();
    bool isRunning() const;
    // Queues a control change (channel 1..16) for every output of an opened input's device. The same control
    // change coming back from that device within a second is taken for its echo and dropped. Any thread.
    void sendControlChange(int channel, int number, int value);
    // How many outputs have been opened so far: a new one has not had the state yet. Any thread.
    std::uint64_t outputsOpened() const { return outputsOpened_; }
    // Runs `chore` on the ports' thread, after what is queued before it. Any thread.
    void post(std::function<void()> chore);

    // Every port the backends see now, "MIDI input: NAME" and "MIDI output: NAME", for a listing.
    static std::vector<std::string> listPorts();

private:
    struct Backend;
    struct Input;
    struct Output;
    void rescanEverySecond();
    void rescan();
    void rescanInputs(Backend& backend);
    void rescanOutputs(Backend& backend);

    ofMidiSettings settings_;
    Receiver receiver_;
    ClockReceiver clockReceiver_;
    std::vector<std::unique_ptr<Backend>> backends_;
    std::vector<std::unique_ptr<Input>> inputs_;
    std::vector<std::unique_ptr<Output>> outputs_;
    // The control changes sent, so that their echoes are not taken for moves.
    ofMidiEchoFilter echoes_;
    // Ports that would not open, reported once.
    std::vector<std::string> failed_;
    std::atomic<std::uint64_t> outputsOpened_{0};

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::function<void()>> chores_;
    bool stopping_ = false;
    std::thread thread_;
};

// The device a port belongs to: its client's name, without JACK's "-NN" of a second client of the same name
// and, for a2jmidid's bridged ports, without its "(capture)" or "(playback)". An input and an output of one
// controller share it.
std::string ofMidiDeviceName(const std::string& portName);
