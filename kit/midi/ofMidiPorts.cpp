// The MIDI ports' thread: RtMidi's backends scanned every second, inputs and outputs opened and closed.
#include "midi/ofMidiPorts.h"

#include "base/ofLog.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <mutex>

namespace {

// Every RtMidi client here opens under this name, and isOurs compares against it to keep the
// instrument off its own ports.
constexpr const char* clientName = "lumenograph";

// RtMidi's warnings (a port gone while it was read...) would repeat at every rescan: the ports' lines say
// what matters.
void ignoreRtMidiWarning(RtMidiError::Type, const std::string&, void*) {}
void ignoreJackMessage(const char*) {}

// Compares the reduced name, so that a second client's "lumenograph-01:in" is also recognised as
// the instrument's own.
bool isOurs(const std::string& portName) { return ofMidiDeviceName(portName) == clientName; }

// A line of the ports' thread, handed to standard output in one piece with its newline, so that it never mixes
// with the frame's lines.
void sayLine(const std::string& line) { std::cout << line + "\n" << std::flush; }

// ALSA's "Midi Through" and its like send back whatever they are sent: the instrument's feedback would come back
// as moves. Such a port is opened only when the name filter asks for it.
bool echoesByName(const std::string& portName) {
    std::string lower = portName;
    // The unsigned char matters: std::tolower is undefined for the negative values a plain char
    // can hold in a non-ASCII name.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("through") != std::string::npos;
}

bool echoAllowed(const ofMidiSettings& settings, const std::string& portName) {
    return !echoesByName(portName) || echoesByName(settings.nameFilter);
}

bool opensInput(const ofMidiSettings& settings, const std::string& portName) {
    // An empty filter is found in every name, so it opens all inputs but the echoing ones. This
    // match is case-sensitive, unlike the "through" test.
    return portName.find(settings.nameFilter) != std::string::npos && echoAllowed(settings, portName);
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether the backend can be used now, asked without a word on standard error: ALSA's sequencer device, or a
// JACK server that accepts a client (libjack's messages silenced, as RtMidi's client would print them too).
bool backendAvailable(RtMidi::Api api) {
    if (api == RtMidi::LINUX_ALSA) return access("/dev/snd/seq", R_OK | W_OK) == 0;
    static std::once_flag silenced;
    std::call_once(silenced, [] {
        jack_set_error_function(ignoreJackMessage);
        jack_set_info_function(ignoreJackMessage);
    });
    // JackNoStartServer makes the probe fail when no server runs; without it, looking for JACK
    // could launch one.
    jack_status_t status;
    jack_client_t* probe = jack_client_open("lumenograph-probe", JackNoStartServer, &status);
    if (!probe) return false;
    jack_client_close(probe);
    return true;
}

std::vector<std::string> portNames(RtMidi& ports) {
    std::vector<std::string> names;
    const unsigned int count = ports.getPortCount();
    for (unsigned int i = 0; i < count; ++i) {
        std::string name = ports.getPortName(i);
        // Leaving out the instrument's own ports keeps it from connecting to itself; an empty name
        // gives nothing to find the port by later.
        if (!name.empty() && !isOurs(name)) names.push_back(std::move(name));
    }
    return names;
}

// The index of `name` among the ports `ports` sees now, or -1.
int indexOf(RtMidi& ports, const std::string& name) {
    // Indexes shift as devices come and go, so callers keep the name and look up its index just
    // before opening. Of two ports with one name, the first is found.
    const unsigned int count = ports.getPortCount();
    for (unsigned int i = 0; i < count; ++i) {
        if (ports.getPortName(i) == name) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

// The two clients are made and dropped together, so rescan tests `inputs` alone to know whether
// both are there.
struct ofMidiPorts::Backend {
    RtMidi::Api api;
    // Unopened clients that only list the ports; null while the backend is unavailable.
    std::unique_ptr<RtMidiIn> inputs;
    std::unique_ptr<RtMidiOut> outputs;
};

// The address of this object is given to RtMidi for its callback, so it lives behind a unique_ptr
// and stays put when inputs_ grows. `port` is declared last and so destroyed first, which closes
// it while the parser and the lists its callback uses still exist.
struct ofMidiPorts::Input {
    std::string name;
    std::string device;
    RtMidi::Api api;
    ofMidiParser parser;
    std::vector<ofMidiEvent> events;
    std::vector<ofMidiClock> clock;
    // Points at the owner's receiver_, as clockReceiver does at clockReceiver_; both must stay
    // unchanged while the port is open.
    const Receiver* receiver = nullptr;
    const ClockReceiver* clockReceiver = nullptr;
    ofMidiEchoFilter* echoes = nullptr;
    std::unique_ptr<RtMidiIn> port;
};

struct ofMidiPorts::Output {
    std::string name;
    RtMidi::Api api;
    std::unique_ptr<RtMidiOut> port;
};

ofMidiPorts::ofMidiPorts() = default;

// Destroying a std::thread that is still joinable ends the program, so the thread is joined here
// at the latest.
ofMidiPorts::~ofMidiPorts() { stop(); }

void ofMidiPorts::start(const ofMidiSettings& settings, Receiver receiver, ClockReceiver clock) {
    // A second start first closes the ports of the first, whose callbacks point at the receivers
    // replaced below.
    stop();
    settings_ = settings;
    receiver_ = std::move(receiver);
    // An empty clock receiver becomes a function that does nothing, as calling an empty
    // std::function would throw in the port's callback.
    clockReceiver_ = clock ? std::move(clock) : [](ofMidiClock, std::chrono::steady_clock::time_point) {};
    stopping_ = false;
    backends_.clear();
    for (const RtMidi::Api api : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}) {
        backends_.push_back(std::make_unique<Backend>(Backend{api, nullptr, nullptr}));
    }
    // Started last: the thread reads the settings, receivers and backends without a lock.
    thread_ = std::thread([this] { rescanEverySecond(); });
}

void ofMidiPorts::stop() {
    // Returns at once when never started or already stopped, so the destructor can call it after
    // an explicit stop.
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    // The port lists have no lock, so they are cleared only once the thread that uses them has
    // ended. A chore must not call stop, or the thread would wait for itself.
    thread_.join();
    inputs_.clear();
    outputs_.clear();
    backends_.clear();
    // Drops chores posted after the thread took its last batch, so that a later start does not run
    // them.
    chores_.clear();
}

bool ofMidiPorts::isRunning() const { return thread_.joinable(); }

void ofMidiPorts::sendControlChange(int channel, int number, int value) {
    // Channel 10 gives the status byte 0xB9. The masks keep number and value to seven bits, as a
    // data byte with the top bit set would read as a status.
    const std::vector<unsigned char> message{static_cast<unsigned char>(0xB0 | ((channel - 1) & 0x0F)),
                                             static_cast<unsigned char>(number & 0x7F),
                                             static_cast<unsigned char>(value & 0x7F)};
    // Sent from the ports' thread, the one that changes outputs_ while it runs, so the list needs
    // no lock. The message is captured by value because the caller has returned by then.
    post([this, message, channel, number, value] {
        for (const auto& output : outputs_) {
            // Noted before it goes: its echo can come back before the send returns.
            echoes_.sent(ofMidiDeviceName(output->name), channel, number, value, std::chrono::steady_clock::now());
            try {
                output->port->sendMessage(&message);
            } catch (const RtMidiError&) {
                // A port going away: the next rescan closes it.
            }
        }
    });
}

// A chore may itself post: the lock is free while chores run, and the new one is done in the next
// round.
void ofMidiPorts::post(std::function<void()> chore) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        chores_.push_back(std::move(chore));
    }
    wake_.notify_one();
}

void ofMidiPorts::rescanEverySecond() {
    // Due at once, so the first scan does not wait a second.
    auto nextScan = std::chrono::steady_clock::now();
    std::vector<std::function<void()>> chores;
    for (;;) {
        bool stopping = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The condition is checked before sleeping too, so a chore posted while the thread was
            // busy is not left until the next scan.
            wake_.wait_until(lock, nextScan, [this] { return stopping_ || !chores_.empty(); });
            stopping = stopping_;
            // Takes the whole queue under the lock and runs it without, so that callers of post
            // never wait for a slow send.
            chores.swap(chores_);
        }
        // What was handed over before the stop is done: a learn's file is written even as the run ends.
        for (auto& chore : chores) chore();
        // The next swap hands this vector back as the queue; left full, its chores would run
        // again.
        chores.clear();
        if (stopping) return;
        // A wake for a chore does not bring the scan forward, so frequent sends cost no extra
        // scans.
        if (std::chrono::steady_clock::now() >= nextScan) {
            rescan();
            // Counted from the end of the scan: one that takes three seconds is still followed by
            // a full second for chores.
            nextScan = std::chrono::steady_clock::now() + rescanInterval;
        }
    }
}

void ofMidiPorts::rescan() {
    for (const auto& backend : backends_) {
        // Each backend has its own try, so a failing ALSA does not keep JACK from being scanned.
        try {
            if (!backend->inputs) {
                if (!backendAvailable(backend->api)) continue;
                backend->inputs = std::make_unique<RtMidiIn>(backend->api, clientName);
                backend->inputs->setErrorCallback(ignoreRtMidiWarning);
                backend->outputs = std::make_unique<RtMidiOut>(backend->api, clientName);
                backend->outputs->setErrorCallback(ignoreRtMidiWarning);
            }
            // Inputs go first, as rescanOutputs picks its devices from the inputs open by then.
            rescanInputs(*backend);
            rescanOutputs(*backend);
        } catch (const RtMidiError&) {
            // The backend went away (a JACK server stopped): it is looked for again at the next rescan.
            backend->inputs.reset();
            backend->outputs.reset();
        }
    }
}

void ofMidiPorts::rescanInputs(Backend& backend) {
    std::vector<std::string> present = portNames(*backend.inputs);
    present.erase(std::remove_if(present.begin(), present.end(),
                                 [this](const std::string& name) { return !opensInput(settings_, name); }),
                  present.end());
    const auto gone = [&](const std::unique_ptr<Input>& input) {
        // `present` lists one backend's ports only; without the api test, the ALSA pass would
        // close every JACK input.
        if (input->api != backend.api || contains(present, input->name)) return false;
        sayLine("MIDI controller gone: " + input->name);
        return true;
    };
    // Erasing an entry destroys its RtMidiIn, which closes the port.
    inputs_.erase(std::remove_if(inputs_.begin(), inputs_.end(), gone), inputs_.end());
    for (const std::string& name : present) {
        const bool open = std::any_of(inputs_.begin(), inputs_.end(), [&](const std::unique_ptr<Input>& input) {
            return input->api == backend.api && input->name == name;
        });
        if (open || contains(failed_, name)) continue;
        auto input = std::make_unique<Input>();
        input->name = name;
        input->device = ofMidiDeviceName(name);
        input->api = backend.api;
        input->receiver = &receiver_;
        input->clockReceiver = &clockReceiver_;
        input->echoes = &echoes_;
        try {
            const int index = indexOf(*backend.inputs, name);
            // The port went between the listing and this lookup. It is not put in failed_, so it
            // opens normally if it returns.
            if (index < 0) continue;
            input->port = std::make_unique<RtMidiIn>(backend.api, clientName);
            input->port->setErrorCallback(ignoreRtMidiWarning);
            // The arguments are SysEx, timing and active sensing: timing must be let through, as
            // RtMidi drops clock ticks by default.
            input->port->ignoreTypes(true, false, true);
            // Set before openPort, so that the first messages reach the callback and do not land
            // in RtMidi's own queue.
            input->port->setCallback(
                [](double, std::vector<unsigned char>* bytes, void* opened) {
                    // Taken before parsing, so that the echo window and the clock's timing do not
                    // include the work done here.
                    const auto arrived = std::chrono::steady_clock::now();
                    auto& in = *static_cast<Input*>(opened);
                    in.parser.readBytes(bytes->data(), bytes->size(), in.events, in.clock);
                    for (const ofMidiEvent& event : in.events) {
                        if (!in.echoes->isEcho(in.device, event, arrived)) (*in.receiver)(event);
                    }
                    // The parser sorts messages into two lists, so a packet's channel messages are
                    // delivered before its clock messages, whatever their order in the bytes.
                    for (const ofMidiClock message : in.clock) (*in.clockReceiver)(message, arrived);
                },
                input.get());
            input->port->openPort(static_cast<unsigned int>(index), "in");
        } catch (const RtMidiError& error) {
            ofLogError("midi") << "cannot open the MIDI input " << name << ": " << error.getMessage();
            // Nothing takes a name out of failed_, so this port is not tried again, even after a
            // new start.
            failed_.push_back(name);
            continue;
        }
        sayLine("MIDI controller: " + name);
        inputs_.push_back(std::move(input));
    }
}

// The outputs of the devices whose inputs are open, so that feedback reaches the controllers and nothing else.
void ofMidiPorts::rescanOutputs(Backend& backend) {
    std::vector<std::string> devices;
    // Inputs of both backends count, so a device open through JACK also gets its ALSA output.
    for (const auto& input : inputs_) devices.push_back(ofMidiDeviceName(input->name));
    std::vector<std::string> wanted = portNames(*backend.outputs);
    wanted.erase(std::remove_if(wanted.begin(), wanted.end(),
                                [&](const std::string& name) {
                                    // Devices are compared, not ports, since a controller's input
                                    // and output can have different port names.
                                    return !contains(devices, ofMidiDeviceName(name)) ||
                                           !echoAllowed(settings_, name);
                                }),
                 wanted.end());
    outputs_.erase(std::remove_if(outputs_.begin(), outputs_.end(),
                                  [&](const std::unique_ptr<Output>& output) {
                                      return output->api == backend.api && !contains(wanted, output->name);
                                  }),
                   outputs_.end());
    for (const std::string& name : wanted) {
        const bool open = std::any_of(outputs_.begin(), outputs_.end(), [&](const std::unique_ptr<Output>& output) {
            return output->api == backend.api && output->name == name;
        });
        if (open || contains(failed_, name)) continue;
        try {
            const int index = indexOf(*backend.outputs, name);
            if (index < 0) continue;
            auto output = std::make_unique<Output>(Output{name, backend.api, nullptr});
            output->port = std::make_unique<RtMidiOut>(backend.api, clientName);
            output->port->setErrorCallback(ignoreRtMidiWarning);
            output->port->openPort(static_cast<unsigned int>(index), "out");
            outputs_.push_back(std::move(output));
            // Goes up for a reopened port too and never down, so a caller can compare it with the
            // count it last saw to know when to send the state again.
            ++outputsOpened_;
        } catch (const RtMidiError& error) {
            ofLogError("midi") << "cannot open the MIDI output " << name << ": " << error.getMessage();
            failed_.push_back(name);
        }
    }
}

// Uses clients of its own and no name filter, so it works without a started object and also lists
// ports that start would leave closed.
std::vector<std::string> ofMidiPorts::listPorts() {
    std::vector<std::string> lines;
    for (const RtMidi::Api api : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}) {
        if (!backendAvailable(api)) continue;
        try {
            RtMidiIn inputs(api, clientName);
            inputs.setErrorCallback(ignoreRtMidiWarning);
            for (const std::string& name : portNames(inputs)) lines.push_back("MIDI input: " + name);
            RtMidiOut outputs(api, clientName);
            outputs.setErrorCallback(ignoreRtMidiWarning);
            for (const std::string& name : portNames(outputs)) lines.push_back("MIDI output: " + name);
        } catch (const RtMidiError&) {
            // Gone between the look and the listing: nothing to list.
        }
    }
    return lines;
}

std::string ofMidiDeviceName(const std::string& portName) {
    const std::string bridge = "a2j:";
    std::string name = portName;
    // "a2j:Pad [20] (capture): MIDI 1" becomes "Pad [20]", the same as its "(playback)" twin.
    if (name.compare(0, bridge.size(), bridge) == 0) {
        name = name.substr(bridge.size());
        for (const std::string direction : {" (capture)", " (playback)"}) {
            const std::size_t at = name.find(direction);
            if (at != std::string::npos) return name.substr(0, at);
        }
    }
    // "Pad:MIDI 1" gives "Pad"; a name without a colon is kept whole.
    name = name.substr(0, name.find(':'));
    const std::size_t dash = name.find_last_of('-');
    // Only digits up to the end count as JACK's suffix: "Pad-01" becomes "Pad", while "Pad-X1" and
    // "Pad-" stay.
    if (dash != std::string::npos && dash + 1 < name.size() &&
        name.find_first_not_of("0123456789", dash + 1) == std::string::npos) {
        name.erase(dash);
    }
    return name;
}
