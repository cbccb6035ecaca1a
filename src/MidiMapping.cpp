// The MIDI mapping: sources in words, the file's JSON, and each message turned into a control message.
#include "MidiMapping.h"

#include "controlTable.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

namespace {

using Kind = MidiSource::Kind;

// What a control of the control table is to MIDI.
enum class Target { None, Fader, Button, Pad, SceneRecall };

const char* const sceneRecall = "/scene/recall";

// The default mapping's first control change: 102 to 119 are undefined in MIDI, sent by controllers set to them
// and by no keyboard.
constexpr int firstDefaultNumber = 102;
// With the first number above, the defaults take control changes 102 to 109.
constexpr int defaultFaders = 8;

// The scene recall is settled before the control table is asked. An address the table lacks is
// None, which makes a mapping file that names it invalid.
Target targetOf(const std::string& address) {
    if (address == sceneRecall) return Target::SceneRecall;
    const ControlRow* row = findControl(address);
    if (!row) return Target::None;
    switch (row->kind) {
        case ControlKind::Fader:
        case ControlKind::TruncatedFader: return Target::Fader;
        case ControlKind::Button: return Target::Button;
        case ControlKind::Spawn: return Target::Pad;
        // A named control counts only when it is on the surface as a button, since a press is all
        // MIDI can give it.
        case ControlKind::Named: return row->onSurface && row->widget == ofWebWidget::Button ? Target::Button : Target::None;
        case ControlKind::Camera: return Target::None;
    }
    return Target::None;
}

const char* const writeAs = "write it as \"CC 7 ch 1\", \"note 36 ch 10\", \"bend ch 1\" or \"program ch 1\"";

bool inMidiRange(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

// Equality decides which binding a message finds and which ones a learn replaces. Sources differ
// by channel too: CC 7 on channel 1 and CC 7 on channel 2 can drive two controls.
bool MidiSource::operator==(const MidiSource& other) const {
    return kind == other.kind && channel == other.channel && number == other.number;
}

// These are the words of the mapping file as well as of the messages, so they must stay readable
// by `fromWords`.
std::string MidiSource::words() const {
    const std::string channelWords = "ch " + std::to_string(channel);
    switch (kind) {
        case Kind::ControlChange: return "CC " + std::to_string(number) + " " + channelWords;
        case Kind::Note: return "note " + std::to_string(number) + " " + channelWords;
        case Kind::PitchBend: return "bend " + channelWords;
        case Kind::ProgramChange: return "program " + channelWords;
    }
    return "";
}

// The kind words are matched exactly: "cc 7 ch 1" is refused.
std::optional<MidiSource> MidiSource::fromWords(const std::string& words) {
    std::istringstream in(words);
    std::string kindWord, channelWord, rest;
    MidiSource source;
    in >> kindWord;
    if (kindWord == "CC" || kindWord == "note") {
        source.kind = kindWord == "CC" ? Kind::ControlChange : Kind::Note;
        // Reading a number stops at the first character that is no digit, so "CC 7x ch 1" yields 7
        // and then "x" where "ch" is expected, and is refused below.
        if (!(in >> source.number)) return std::nullopt;
    } else if (kindWord == "bend" || kindWord == "program") {
        source.kind = kindWord == "bend" ? Kind::PitchBend : Kind::ProgramChange;
    } else {
        return std::nullopt;
    }
    // Reading one more word must fail: text after the channel makes the whole source invalid.
    if (!(in >> channelWord >> source.channel) || channelWord != "ch" || (in >> rest)) return std::nullopt;
    if (!inMidiRange(source.number, 0, 127) || !inMidiRange(source.channel, 1, 16)) return std::nullopt;
    return source;
}

std::optional<MidiSource> MidiSource::of(const ofMidiEvent& event) {
    switch (event.kind) {
        case ofMidiEvent::Kind::ControlChange: return MidiSource{Kind::ControlChange, event.channel, event.number};
        case ofMidiEvent::Kind::NoteOn: return MidiSource{Kind::Note, event.channel, event.number};
        // Bends and program changes get the number 0, so all programs of a channel are one source.
        // `translate` takes the program's number from the event instead.
        case ofMidiEvent::Kind::PitchBend: return MidiSource{Kind::PitchBend, event.channel, 0};
        case ofMidiEvent::Kind::ProgramChange: return MidiSource{Kind::ProgramChange, event.channel, 0};
        default: return std::nullopt;
    }
}

MidiMapping MidiMapping::defaults() {
    MidiMapping mapping;
    int number = firstDefaultNumber;
    for (const ControlRow& row : controlTable()) {
        // Faders are taken in the table's order, one number each. A table with fewer than eight on
        // the surface simply gives fewer bindings.
        if (number == firstDefaultNumber + defaultFaders) break;
        if (row.onSurface && targetOf(row.address) == Target::Fader) {
            mapping.bindings_.push_back({MidiSource{Kind::ControlChange, 1, number++}, row.address, Role::Control});
        }
    }
    return mapping;
}

// `error` must come in empty: it ends the loops as soon as it is filled and decides the result.
// The old mapping is gone in either case.
bool MidiMapping::readJson(const std::string& text, std::string& error) {
    bindings_.clear();
    padPositions_.clear();
    // The last argument turns exceptions off: text that does not parse comes back as a discarded
    // value.
    const nlohmann::json file = nlohmann::json::parse(text, nullptr, false);
    if (file.is_discarded()) error = "not JSON";
    else if (!file.is_object()) error = "not a JSON object of control addresses";
    for (auto entry = file.begin(); error.empty() && entry != file.end(); ++entry) {
        const std::string& address = entry.key();
        const Target target = targetOf(address);
        const auto bind = [&](const nlohmann::json& value, Role role) {
            // A value that is not a string, such as a bare 7, gets the same message as words that
            // cannot be read.
            const std::optional<MidiSource> source =
                value.is_string() ? MidiSource::fromWords(value.get<std::string>()) : std::nullopt;
            if (!source) error = address + ": " + writeAs;
            else addBinding({*source, address, role}, error);
        };
        if (target == Target::None) {
            error = address + " is no control MIDI can drive";
        } else if (target != Target::Pad) {
            bind(entry.value(), Role::Control);
        } else if (!entry.value().is_object()) {
            error = address + ": a pad takes {\"x\": ..., \"y\": ..., \"spawn\": ...}";
        } else {
            for (auto part = entry.value().begin(); error.empty() && part != entry.value().end(); ++part) {
                if (part.key() == "x") bind(part.value(), Role::PadX);
                else if (part.key() == "y") bind(part.value(), Role::PadY);
                else if (part.key() == "spawn") bind(part.value(), Role::PadSpawn);
                else error = address + ": a pad takes x, y and spawn, not " + part.key();
            }
        }
    }
    // All or nothing: one wrong entry drops the ones read before it, so a mapping is never half in
    // force.
    if (!error.empty()) bindings_.clear();
    return error.empty();
}

bool MidiMapping::addBinding(const Binding& binding, std::string& error) {
    const Target target = targetOf(binding.address);
    const Kind kind = binding.source.kind;
    // A pad's spawn takes a note, its x and y take control changes, and a plain control takes what
    // `drives` allows for its kind.
    const bool fits = binding.role == Role::PadSpawn ? kind == Kind::Note
                      : binding.role != Role::Control ? kind == Kind::ControlChange
                                                      : drives(binding.source, binding.address);
    if (!fits || target == Target::None) {
        error = binding.address + " cannot be driven by " + binding.source.words();
    } else if (const Binding* taken = bindingOf(binding.source)) {
        error = binding.source.words() + " drives both " + taken->address + " and " + binding.address;
    } else {
        bindings_.push_back(binding);
    }
    return error.empty();
}

std::string MidiMapping::toJson() const {
    nlohmann::json file = nlohmann::json::object();
    for (const Binding& binding : bindings_) {
        const std::string words = binding.source.words();
        switch (binding.role) {
            // One string per address is enough, since `learn` removes an address's earlier control
            // binding before adding the new one.
            case Role::Control: file[binding.address] = words; break;
            // A missing address starts as null, and indexing it with "x" turns it into an object
            // that the other parts then join.
            case Role::PadX: file[binding.address]["x"] = words; break;
            case Role::PadY: file[binding.address]["y"] = words; break;
            case Role::PadSpawn: file[binding.address]["spawn"] = words; break;
        }
    }
    return file.dump(2) + "\n";
}

// False means there is nothing to queue, though a pad's position may have been remembered on the
// way.
bool MidiMapping::translate(const ofMidiEvent& event, ofxOscMessage& message) {
    message.clear();
    const std::optional<MidiSource> source = MidiSource::of(event);
    const Binding* binding = source ? bindingOf(*source) : nullptr;
    if (!binding) return false;
    // A bend has 14 bits, the other values 7: 16383 and 127 both give 1, and a bend of 8192 gives
    // just over 0.5.
    const float position = source->kind == Kind::PitchBend ? event.value / 16383.0f : event.value / 127.0f;
    const auto pad = [&]() -> std::pair<float, float>& {
        // A pad whose x or y has not moved yet spawns at the middle of that axis.
        return padPositions_.try_emplace(binding->address, 0.5f, 0.5f).first->second;
    };
    switch (binding->role) {
        // Moving an axis sends nothing; the position waits for the note. With x at 127 and y at 0,
        // the spawn carries 0 and then 1.
        case Role::PadX: pad().first = position; return false;
        case Role::PadY: pad().second = position; return false;
        case Role::PadSpawn:
            // A pad's message gives its vertical position first.
            message.setAddress(binding->address);
            message.addFloatArg(pad().second);
            message.addFloatArg(pad().first);
            return true;
        case Role::Control: break;
    }
    message.setAddress(binding->address);
    switch (targetOf(binding->address)) {
        case Target::Fader: message.addFloatArg(position); return true;
        // Programs count from 0 in the message and scenes from 1 in the control: program 0 recalls
        // scene 1.
        case Target::SceneRecall: message.addIntArg(event.number + 1); return true;
        default: break;
    }
    // A button on a control change is pressed at 64 and above; lower values are its release and
    // send nothing. A note presses it whatever its velocity.
    if (source->kind == Kind::ControlChange && event.value < 64) return false;
    message.addFloatArg(1);
    return true;
}

// Pads and the scene recall are left out: they get their sources from the mapping file.
bool MidiMapping::learnable(const std::string& address) {
    const Target target = targetOf(address);
    return target == Target::Fader || target == Target::Button;
}

bool MidiMapping::drives(const MidiSource& source, const std::string& address) {
    switch (targetOf(address)) {
        case Target::Fader: return source.kind == Kind::ControlChange || source.kind == Kind::PitchBend;
        case Target::Button: return source.kind == Kind::ControlChange || source.kind == Kind::Note;
        case Target::SceneRecall: return source.kind == Kind::ProgramChange;
        default: return false;
    }
}

std::optional<std::string> MidiMapping::learn(const std::string& address, const MidiSource& source) {
    std::optional<std::string> previous;
    // The address is copied before the erase, as `taken` points into the vector about to change.
    // Learning a control again from its own source reports no previous one.
    if (const Binding* taken = bindingOf(source); taken && taken->address != address) previous = taken->address;
    bindings_.erase(std::remove_if(bindings_.begin(), bindings_.end(),
                                   [&](const Binding& binding) {
                                       // Both sides are freed. With CC 7 on A and CC 8 on B,
                                       // learning CC 7 for B removes both bindings, leaves CC 7
                                       // driving B and returns A.
                                       return binding.source == source ||
                                              (binding.address == address && binding.role == Role::Control);
                                   }),
                    bindings_.end());
    bindings_.push_back({source, address, Role::Control});
    return previous;
}

bool MidiMapping::forget(const std::string& address) {
    const std::size_t before = bindings_.size();
    // Bindings are matched by address alone, whatever their role.
    bindings_.erase(std::remove_if(bindings_.begin(), bindings_.end(),
                                   [&](const Binding& binding) { return binding.address == address; }),
                    bindings_.end());
    return bindings_.size() != before;
}

std::string MidiMapping::describe(const std::string& address) const {
    static const std::pair<Role, const char*> roles[] = {
        {Role::Control, ""}, {Role::PadX, "x "}, {Role::PadY, "y "}, {Role::PadSpawn, "spawn "}};
    std::string words;
    // Going role by role fixes the order of the words whatever the order of the bindings, for
    // example "x CC 1 ch 1, y CC 2 ch 1, spawn note 36 ch 10".
    for (const auto& [role, prefix] : roles) {
        for (const Binding& binding : bindings_) {
            if (binding.address != address || binding.role != role) continue;
            if (!words.empty()) words += ", ";
            words += prefix + binding.source.words();
        }
    }
    return words;
}

// The pointer leads into `bindings_` and holds only until that vector next changes.
const MidiMapping::Binding* MidiMapping::bindingOf(const MidiSource& source) const {
    const auto found = std::find_if(bindings_.begin(), bindings_.end(),
                                    [&](const Binding& binding) { return binding.source == source; });
    return found == bindings_.end() ? nullptr : &*found;
}
