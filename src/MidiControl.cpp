// MIDI into the control path: mapping, learn, the mapping file and the feedback to the controllers.
#include "MidiControl.h"

#include "base/ofLog.h"
#include "base/ofUtils.h"
#include "controlTable.h"
#include "files/ofFileUtils.h"
#include "files/ofFileVersions.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace {

// The mapping's folder is made when missing (a first learn on a fresh machine); the file is replaced whole, so a
// reader never sees half a mapping, and the version it replaces is kept when that stood a minute.
bool writeMappingFile(const std::string& path, const std::string& text, std::string& error) {
    // The error code keeps these calls from throwing. A folder that could not be made is left for
    // the write to report.
    std::error_code code;
    const std::filesystem::path file = std::filesystem::absolute(path, code);
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), code);
    return ofWriteFileKeepingVersions(file.string(), text, error);
}

const ofMidiEvent::Kind controlChange = ofMidiEvent::Kind::ControlChange;

}  // namespace

std::string MidiControl::defaultMappingPath() {
    return ofUserConfigFolder() + "/lumenograph/midi.json";
}

void MidiControl::start(ofxOscReceiver& receiver, Publish publish, ofMidiPorts::ClockReceiver clock) {
    // The mapping is read and published before the ports open, while no input's thread can reach
    // it; `readMapping` therefore takes no lock. With MIDI off the mapping is still published.
    receiver_ = &receiver;
    publish_ = std::move(publish);
    mappingPath_ = settings.mappingPath.empty() ? defaultMappingPath() : settings.mappingPath;
    readMapping();
    publishAll();
    if (!settings.ports.enabled) return;
    ports_.start(settings.ports, [this](const ofMidiEvent& event) { receive(event); }, std::move(clock));
}

// No file: the default mapping. A broken one: no mapping, and the file stays as it is until a learn or a forget.
void MidiControl::readMapping() {
    std::error_code missing;
    // A look-up that fails also answers false here and leads to the default mapping.
    if (!std::filesystem::exists(mappingPath_, missing)) {
        mapping_ = MidiMapping::defaults();
        return;
    }
    const ofFileText file = ofReadFile(mappingPath_);
    // An empty `error` stands for success from here on, whether the reading or the parsing would
    // have filled it.
    std::string error = file ? "" : "cannot be read: " + file.error;
    if (file) mapping_.readJson(file.text, error);
    if (!error.empty()) {
        mapping_ = MidiMapping();
        ofLogWarning("midi") << "MIDI mapping " << mappingPath_ << ": " << error
                             << "; no control is mapped until one is learned";
    }
}

void MidiControl::learn(const std::string& address) {
    // The empty address passes this test because it disarms learn.
    if (!address.empty() && !MidiMapping::learnable(address)) {
        refuse(notLearnableLines_, "MIDI learn: " + ofEscapeControls(address) + " is no fader or button");
        return;
    }
    if (!isRunning()) {
        refuse(midiOffLines_, "MIDI learn: MIDI is off");
        return;
    }
    {
        // The lock ends with this block: `publishLearning` takes the same mutex, which a thread
        // cannot lock twice.
        std::lock_guard<std::mutex> lock(mutex_);
        // Armed again for the same control: nothing changes, nothing to say.
        if (learning_ == address) return;
        learning_ = address;
    }
    publishLearning();
    if (address.empty()) std::cout << "MIDI learn off" << std::endl;
    else std::cout << "MIDI learn: move a control for " << address << std::endl;
}

void MidiControl::forget(const std::string& address) {
    if (!isRunning()) {
        refuse(midiOffLines_, "MIDI forget: MIDI is off");
        return;
    }
    bool forgotten = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Every binding of the address goes, so a pad loses its x, y and spawn together. The
        // remembered value goes too, so that a control learned later for this address starts as
        // not yet sent.
        forgotten = mapping_.forget(address);
        deviceValues_.erase(address);
    }
    if (!forgotten) {
        refuse(nothingDrivesLines_, "MIDI forget: nothing drives " + ofEscapeControls(address));
        return;
    }
    std::cout << "MIDI forgot " << address << std::endl;
    publishMapping(address);
    saveMapping();
}

void MidiControl::refuse(ofRateLimiter& lines, const std::string& line) {
    // A count of 0 means this line is held back; otherwise the count covers the lines it stands
    // for.
    if (const std::uint64_t count = lines.record()) std::cout << line << ofHeldBack(count) << std::endl;
}

void MidiControl::receive(const ofMidiEvent& event) {
    std::vector<ofxOscMessage> messages(1);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::optional<MidiSource> source = MidiSource::of(event);
        // While learn is armed, a message that cannot drive the armed control is still translated
        // as usual: a program change goes on recalling scenes while a fader waits for its control
        // change.
        if (!learning_.empty() && source && MidiMapping::drives(*source, learning_)) {
            // The learning message itself sends no control message. Only the mapping changes here;
            // the printing, publishing and saving wait for the next `update`, on the frame's side.
            learned_ = Learned{learning_, *source, mapping_.learn(learning_, *source)};
            deviceValues_.erase(learning_);
            learning_.clear();
            return;
        }
        if (!mapping_.translate(event, messages.front())) return;
        // Noting what the hardware just sent keeps `sendFeedback` from echoing the same value back
        // to it, and starts the hands-on time.
        if (event.kind == controlChange) deviceValues_[messages.front().getAddress()] = {event.value, Clock::now()};
    }
    if (receiver_) receiver_->enqueue(messages);
}

void MidiControl::update(const PerformerSettings& performer, const SetupSettings& config) {
    std::optional<Learned> learned;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapping with an empty optional takes the result once and frees the lock before the
        // publishing below, which locks again.
        learned.swap(learned_);
    }
    if (learned) {
        std::cout << "MIDI learned: " << learned->source.words() << " drives " << learned->address << std::endl;
        publishMapping(learned->address);
        // The control that lost its source has a new description as well.
        if (learned->previous) publishMapping(*learned->previous);
        publishLearning();
        saveMapping();
    }
    if (isRunning()) sendFeedback(performer, config, Clock::now());
}

void MidiControl::sendFeedback(const PerformerSettings& performer, const SetupSettings& config,
                               Clock::time_point now) {
    // `lastFeedback_` moves only when something is sent, so after a quiet spell the first change
    // goes out in the frame that finds it.
    if (now - lastFeedback_ < feedbackInterval) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // A controller plugged in is sent every mapped fader once.
    if (const std::uint64_t opened = ports_.outputsOpened(); opened != outputsSeen_) {
        outputsSeen_ = opened;
        // No computed value is -1, so each remembered control differs and is sent again.
        for (auto& [address, atDevice] : deviceValues_) atDevice.value = -1;
    }
    for (const MidiMapping::Binding& binding : mapping_.bindings()) {
        const ControlRow* row = findControl(binding.address);
        if (binding.role != MidiMapping::Role::Control || binding.source.kind != MidiSource::Kind::ControlChange ||
            !row || (row->kind != ControlKind::Fader && row->kind != ControlKind::TruncatedFader)) {
            continue;
        }
        const float position = faderPosition(*row, performer, config);
        // NaN would pass through the clamp, and rounding it to an integer has no defined result.
        if (!std::isfinite(position)) continue;
        // Rounded to the nearest step: 0.5 gives 63.5 and so 64.
        const int value = static_cast<int>(std::lround(std::clamp(position, 0.0f, 1.0f) * 127));
        // A control seen for the first time gets an entry at -1 here, and so is sent its position.
        // A change made during the hands-on time is not lost: the values still differ once that
        // time is over.
        DeviceValue& atDevice = deviceValues_[binding.address];
        if (now - atDevice.touched < handsOnTime || atDevice.value == value) continue;
        atDevice.value = value;
        ports_.sendControlChange(binding.source.channel, binding.source.number, value);
        lastFeedback_ = now;
    }
}

// On the ports' thread: a frame does not wait on the disk.
void MidiControl::saveMapping() {
    std::string text;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        text = mapping_.toJson();
    }
    // The job carries its own copies of the path and the text, so it needs no lock and later
    // changes to the mapping do not reach it.
    ports_.post([path = mappingPath_, text] {
        std::string error;
        if (!writeMappingFile(path, text, error)) {
            ofLogError("midi") << "cannot write the MIDI mapping " << path << ": " << error;
        }
    });
}

void MidiControl::publishAll() {
    for (const ControlRow& row : controlTable()) {
        // Pads cannot be learned, but what drives them is still shown.
        if (row.onSurface && (MidiMapping::learnable(row.address) || row.kind == ControlKind::Spawn)) {
            publishMapping(row.address);
        }
    }
    publishLearning();
}

void MidiControl::publishMapping(const std::string& address) {
    if (!publish_) return;
    ofxOscMessage message;
    message.setAddress("/midi/mapping" + address);
    {
        // The description is made under the lock and published after it, so an input's thread does
        // not wait on `publish_`. A control that nothing drives is published with an empty
        // description.
        std::lock_guard<std::mutex> lock(mutex_);
        message.addStringArg(mapping_.describe(address));
    }
    publish_(message);
}

void MidiControl::publishLearning() {
    if (!publish_) return;
    ofxOscMessage message;
    message.setAddress("/midi/learning");
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An empty string tells that learn is off.
        message.addStringArg(learning_);
    }
    publish_(message);
}
