#pragma once

// What each MIDI message does: the control of the control table it drives, as the control message an OSC
// controller would send, and the mapping file that holds it.

#include "midi/ofMidiParser.h"
#include "osc/ofxOscMessage.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// A MIDI control as the mapping names it: a control change (number 0..127), a note (0..127), the pitch bend or
// the program change, on a channel 1..16.
struct MidiSource {
    enum class Kind { ControlChange, Note, PitchBend, ProgramChange };
    Kind kind = Kind::ControlChange;
    int channel = 1;
    int number = 0;

    bool operator==(const MidiSource& other) const;
    // "CC 7 ch 1", "note 36 ch 10", "bend ch 1", "program ch 1": the words of the file and of the pages.
    std::string words() const;
    static std::optional<MidiSource> fromWords(const std::string& words);
    // The source of a note-on, a control change, a pitch bend or a program change; none for the other messages.
    static std::optional<MidiSource> of(const ofMidiEvent& event);
};

class MidiMapping {
public:
    // What a source does to its control: drive it (a fader's position, a button's press), or, on a pad, set its
    // x or its y, or spawn a ball at its last position.
    enum class Role { Control, PadX, PadY, PadSpawn };
    struct Binding {
        MidiSource source;
        std::string address;
        Role role = Role::Control;
    };

    // With no file: control changes 102 to 109 on channel 1 (undefined in MIDI, so a keyboard's mod wheel, volume
    // or sustain pedal moves nothing) drive the control table's first eight faders. No program change is mapped.
    static MidiMapping defaults();
    // The mapping of a file's text; on a fault, false with the reason, and the mapping is left empty.
    bool readJson(const std::string& text, std::string& error);
    std::string toJson() const;

    // The control message `event` makes, if any: a fader's position (a control change's 0..127 or a bend's
    // 0..16383 as 0..1), a button's 1 (a note-on, or a control change from 64 up), a pad's spawn, the recall of
    // scene p+1 for a program change p. A pad's x and y are only kept.
    bool translate(const ofMidiEvent& event, ofxOscMessage& message);
    // Whether learn can map `address`: a fader or a button of the control table.
    static bool learnable(const std::string& address);
    // Whether `source` can drive `address`: a fader takes a CC or the bend, a button a CC or a note, the scenes'
    // recall a program change.
    static bool drives(const MidiSource& source, const std::string& address);
    // Maps `source` to drive `address`, replacing what that source did and what drove that control; the address
    // the source drove before, if another.
    std::optional<std::string> learn(const std::string& address, const MidiSource& source);
    // Clears what drives `address`; false when nothing did.
    bool forget(const std::string& address);
    // The mapping of `address` in words, "" when none: "CC 7 ch 1", or for a pad "x CC 20 ch 1, y CC 21 ch 1".
    std::string describe(const std::string& address) const;
    const std::vector<Binding>& bindings() const { return bindings_; }

private:
    bool addBinding(const Binding& binding, std::string& error);
    const Binding* bindingOf(const MidiSource& source) const;

    std::vector<Binding> bindings_;
    // Each pad's last x and y (0..1) from its control changes.
    std::map<std::string, std::pair<float, float>> padPositions_;
};
