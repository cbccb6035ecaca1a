/*
 * Feeds raw MIDI bytes to the parser and checks the channel events and clock signals that come
 * out. Parser state outlives a call, so a status byte from one message can apply to the data bytes
 * of the next. The two output vectors hold only the results of the latest call, so the helper
 * gathers them after each one.
 */
#include "midi/ofMidiParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = ofMidiEvent::Kind;

// The event's fields in a form the tables below can write as plain braces.
struct Expected {
    Kind kind;
    int channel, number, value;
};

struct Case {
    std::string name;
    std::vector<std::vector<unsigned char>> messages;
    std::vector<Expected> events;
};

// One parser reads all messages of a case, which lets running status carry over from one to the
// next. Events are copied out after each call because the next call replaces them.
std::vector<Expected> parsedAll(const std::vector<std::vector<unsigned char>>& messages) {
    ofMidiParser parser;
    std::vector<ofMidiEvent> events;
    std::vector<ofMidiClock> clock;
    std::vector<Expected> all;
    for (const auto& bytes : messages) {
        parser.readBytes(bytes.data(), bytes.size(), events, clock);
        for (const ofMidiEvent& event : events) all.push_back({event.kind, event.channel, event.number, event.value});
    }
    return all;
}

}  // namespace

TEST(ofMidiParserTest, ReadsMessagesAsAMidiStreamIs) {
    // Channels count from 1, so status 0xB0 is channel 1 and 0xBF channel 16. Pitch bend joins two
    // 7-bit bytes, low one first: 0x7F, 0x7F gives 127 + 127 * 128 = 16383, and 0, 0x40 gives 64 *
    // 128 = 8192, the centre. In {0x90, 60, 1}, {61, 0} the second message borrows status 0x90,
    // and its velocity 0 turns it into a note-off.
    const std::vector<Case> cases{
        {"control change", {{0xB0, 7, 100}}, {{Kind::ControlChange, 1, 7, 100}}},
        {"channel 16", {{0xBF, 1, 2}}, {{Kind::ControlChange, 16, 1, 2}}},
        {"note-on", {{0x99, 36, 90}}, {{Kind::NoteOn, 10, 36, 90}}},
        {"note-on of velocity 0 is a note-off", {{0x90, 36, 0}}, {{Kind::NoteOff, 1, 36, 0}}},
        {"note-off", {{0x80, 36, 64}}, {{Kind::NoteOff, 1, 36, 64}}},
        {"pitch bend, low seven bits first", {{0xE1, 0x7F, 0x7F}, {0xE1, 0, 0x40}},
         {{Kind::PitchBend, 2, 0, 16383}, {Kind::PitchBend, 2, 0, 8192}}},
        {"program change has one data byte", {{0xC0, 5}, {0xC0, 6}}, {{Kind::ProgramChange, 1, 5, 0}, {Kind::ProgramChange, 1, 6, 0}}},
        {"running status within a message", {{0xB0, 1, 10, 2, 20}},
         {{Kind::ControlChange, 1, 1, 10}, {Kind::ControlChange, 1, 2, 20}}},
        {"running status across messages", {{0x90, 60, 1}, {61, 0}}, {{Kind::NoteOn, 1, 60, 1}, {Kind::NoteOff, 1, 61, 0}}},
        {"real-time bytes anywhere change nothing", {{0xB0, 0xF8, 1, 0xFE, 10}, {0xF8}, {2, 20}},
         {{Kind::ControlChange, 1, 1, 10}, {Kind::ControlChange, 1, 2, 20}}},
        {"SysEx skipped to its end, and cancels running status", {{0xB0, 1, 1}, {0xF0, 1, 2, 3, 0xF7}, {4, 5}}, {{Kind::ControlChange, 1, 1, 1}}},
        {"system common cancels running status", {{0xB0, 1, 1}, {0xF2, 1, 2}, {3, 4}}, {{Kind::ControlChange, 1, 1, 1}}},
        {"data bytes with no status", {{0x40}, {0x40, 0x7F}}, {}},
        {"a cut message is dropped by the next status", {{0xB0}, {0xB0, 3}, {0xB0, 3, 127}}, {{Kind::ControlChange, 1, 3, 127}}},
        {"aftertouch gives nothing, and is still read", {{0xA0, 1, 2}, {0xD0, 5}, {0xB0, 1, 1}}, {{Kind::ControlChange, 1, 1, 1}}},
        {"empty", {{}}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<Expected> events = parsedAll(c.messages);
        EXPECT_EQ(events.size(), c.events.size()) << c.name;
        // Indexing both lists is only valid when their sizes agree; the remaining cases still run.
        if (events.size() != c.events.size()) continue;
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].kind, c.events[i].kind) << c.name << " #" << i;
            EXPECT_EQ(events[i].channel, c.events[i].channel) << c.name << " #" << i;
            EXPECT_EQ(events[i].number, c.events[i].number) << c.name << " #" << i;
            EXPECT_EQ(events[i].value, c.events[i].value) << c.name << " #" << i;
        }
    }
}

// The clock's bytes come out on their own, in order, wherever they fall, and never break a channel message.
TEST(ofMidiParserTest, ReadsTheClockBesideTheChannelMessages) {
    ofMidiParser parser;
    std::vector<ofMidiEvent> events;
    std::vector<ofMidiClock> clock;
    // The control change 0xB0, 1, 10 is split by a clock tick and must still come out whole. 0xFE,
    // 0xFF and 0xF9 produce neither a clock signal nor an event.
    const std::vector<unsigned char> bytes{0xFA, 0xB0, 1, 0xF8, 10, 0xFE, 0xF8, 0xFC, 0xFF, 0xFB, 0xF9};
    parser.readBytes(bytes.data(), bytes.size(), events, clock);
    using C = ofMidiClock;
    EXPECT_EQ(clock, (std::vector<C>{C::Start, C::Tick, C::Tick, C::Stop, C::Continue}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].value, 10);
    // A null pointer with size 0 is accepted, and the call still clears the clock signals of the
    // one before.
    parser.readBytes(nullptr, 0, events, clock);
    EXPECT_TRUE(clock.empty());
}
