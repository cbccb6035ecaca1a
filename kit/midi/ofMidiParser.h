#pragma once

// MIDI bytes into channel messages and clock messages, as a MIDI stream is read: running status, other system
// messages skipped.

#include <cstddef>
#include <vector>

// One channel message the instrument can act on. Channels count from 1; a pitch bend's value is its 14 bits
// (0..16383, 8192 at rest); a note-on of velocity 0 is a note-off.
struct ofMidiEvent {
    enum class Kind { NoteOff, NoteOn, ControlChange, ProgramChange, PitchBend };
    Kind kind = Kind::ControlChange;
    int channel = 1;
    int number = 0;
    int value = 0;
};

// The real-time messages of a MIDI clock: 24 ticks a quarter note, and the transport.
enum class ofMidiClock { Tick, Start, Continue, Stop };

// Reads one port's bytes. A data byte continues the last channel status (running status) until a system message
// cancels it; real-time bytes may fall anywhere and change nothing but the clock's; SysEx is skipped to its end; data bytes with
// no status, aftertouch and incomplete messages give nothing.
class ofMidiParser {
public:
    // Replaces `events` with the channel messages completed by `bytes`, and `clock` with its clock messages.
    void readBytes(const unsigned char* bytes, std::size_t size, std::vector<ofMidiEvent>& events,
                   std::vector<ofMidiClock>& clock);

private:
    void readData(unsigned char byte, std::vector<ofMidiEvent>& events);

    unsigned char status_ = 0;
    unsigned char data_[2] = {0, 0};
    int dataCount_ = 0;
};
