// A MIDI stream read byte by byte into channel messages.
#include "midi/ofMidiParser.h"

namespace {

constexpr unsigned char firstStatus = 0x80, firstSystem = 0xF0, firstRealTime = 0xF8;

// Looks at the high four bits alone, as the low four are the channel: 0xC5 takes one data byte,
// 0x95 two.
int dataBytesOf(unsigned char status) {
    const unsigned char type = status & 0xF0;
    return type == 0xC0 || type == 0xD0 ? 1 : 2;
}

// For a one-byte message data[1] still holds an earlier message's byte, which is why a program
// change sets its value to 0.
bool eventOf(unsigned char status, const unsigned char* data, ofMidiEvent& event) {
    using Kind = ofMidiEvent::Kind;
    event.channel = (status & 0x0F) + 1;
    event.number = data[0];
    event.value = data[1];
    switch (status & 0xF0) {
        case 0x80: event.kind = Kind::NoteOff; return true;
        case 0x90: event.kind = data[1] == 0 ? Kind::NoteOff : Kind::NoteOn; return true;
        case 0xB0: event.kind = Kind::ControlChange; return true;
        case 0xC0:
            event.kind = Kind::ProgramChange;
            event.value = 0;
            return true;
        case 0xE0:
            event.kind = Kind::PitchBend;
            event.number = 0;
            // The low seven bits come first: bytes 0 and 64 give 64 << 7 = 8192, the wheel at
            // rest.
            event.value = data[0] | (data[1] << 7);
            return true;
        default: return false;  // aftertouch
    }
}

void readRealTime(unsigned char byte, std::vector<ofMidiClock>& clock) {
    switch (byte) {
        case 0xF8: clock.push_back(ofMidiClock::Tick); break;
        case 0xFA: clock.push_back(ofMidiClock::Start); break;
        case 0xFB: clock.push_back(ofMidiClock::Continue); break;
        case 0xFC: clock.push_back(ofMidiClock::Stop); break;
        default: break;  // active sensing, reset, undefined
    }
}

}  // namespace

// Status and half-read data stay in the parser between calls, so a message split over two calls is
// completed by the second.
void ofMidiParser::readBytes(const unsigned char* bytes, std::size_t size, std::vector<ofMidiEvent>& events,
                             std::vector<ofMidiClock>& clock) {
    events.clear();
    clock.clear();
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char byte = bytes[i];
        // Tested before the other status bytes: 0xF8 is also above firstSystem, and a tick between
        // two data bytes would otherwise cancel the message.
        if (byte >= firstRealTime) {
            readRealTime(byte, clock);
            continue;
        }
        if (byte >= firstStatus) {
            // A system message (SysEx among them) cancels running status; its data bytes are then skipped.
            status_ = byte >= firstSystem ? 0 : byte;
            dataCount_ = 0;
            continue;
        }
        readData(byte, events);
    }
}

void ofMidiParser::readData(unsigned char byte, std::vector<ofMidiEvent>& events) {
    if (status_ == 0) return;
    data_[dataCount_++] = byte;
    if (dataCount_ < dataBytesOf(status_)) return;
    // The status stays, so 90 3C 40 3E 40 gives two note-ons from one status byte.
    dataCount_ = 0;
    ofMidiEvent event;
    if (eventOf(status_, data_, event)) events.push_back(event);
}
