/*
 * Checks the path from a MIDI event to a control message: a mapping is read from JSON, binds
 * sources to control addresses, and translate turns a matching event into a message. The mapping
 * also remembers pad positions between events, so the order of events matters there. Other tests
 * cover the written form of sources, the default bindings, rejected files and learning a binding
 * at run time.
 */
#include "MidiMapping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = ofMidiEvent::Kind;

ofMidiEvent event(Kind kind, int channel, int number, int value) {
    ofMidiEvent made;
    made.kind = kind;
    made.channel = channel;
    made.number = number;
    made.value = value;
    return made;
}

// The control message an event makes, written "address f f" with its float arguments, or "" for none.
std::string translated(MidiMapping& mapping, const ofMidiEvent& midi) {
    ofxOscMessage message;
    // The message is read only when translate reports that it made one.
    if (!mapping.translate(midi, message)) return "";
    std::string text = message.getAddress();
    for (int i = 0; i < message.getNumArgs(); ++i) {
        // Whole numbers get an "i" in front, so a test can tell an integer argument from a float
        // of the same value.
        const bool whole = message.getArgType(i) == OFXOSC_TYPE_INT32;
        text += " " + (whole ? "i" + std::to_string(message.getArgAsInt32(i)) : std::to_string(message.getArgAsFloat(i)));
    }
    return text;
}

MidiMapping mappingOf(const std::string& json) {
    MidiMapping mapping;
    std::string error;
    // A failed expectation is recorded but does not stop the helper, so the calling test goes on
    // with whatever mapping came back.
    EXPECT_TRUE(mapping.readJson(json, error)) << error;
    return mapping;
}

}  // namespace

TEST(MidiMappingTest, SourcesReadAndWriteTheirWords) {
    // These include the ends of the ranges: numbers 0 and 127, and channels 1 and 16.
    for (const std::string words : {"CC 7 ch 1", "note 36 ch 10", "bend ch 16", "CC 0 ch 1", "note 127 ch 2",
                                    "program ch 3"}) {
        const auto source = MidiSource::fromWords(words);
        // An assertion rather than an expectation, because the next line dereferences the
        // optional.
        ASSERT_TRUE(source) << words;
        EXPECT_EQ(source->words(), words);
    }
    // Rejected are missing parts, numbers outside 0 to 127, channels outside 1 to 16, a number
    // given to bend or program, trailing words, and the wrong letter case.
    for (const std::string words : {"", "CC", "CC 7", "CC 128 ch 1", "CC 7 ch 0", "CC 7 ch 17", "note -1 ch 1",
                                    "bend 3 ch 1", "CC 7 ch 1 more", "cc 7 ch 1", "CC seven ch 1",
                                    "program 3 ch 1", "program ch 17"}) {
        EXPECT_FALSE(MidiSource::fromWords(words)) << words;
    }
}

TEST(MidiMappingTest, EachMessageBecomesTheControlMessageOfItsControl) {
    MidiMapping mapping = mappingOf(R"({
        "/link/1": "CC 7 ch 1", "/link/2": "bend ch 2", "/toggleLink": "note 36 ch 10", "/curvedLinks": "CC 64 ch 1",
        "/reset": "note 1 ch 1", "/pad/2": {"x": "CC 20 ch 1", "y": "CC 21 ch 1", "spawn": "note 40 ch 1"},
        "/scene/recall": "program ch 16"})");
    // Faders receive value / 127 for a CC and value / 16383 for a bend, so a bend of 8192 gives
    // 0.500031. A CC presses a button from 64 upwards, a note at any velocity shown here, and
    // releasing the note sends nothing. Programs count from 0 in MIDI but scenes from 1, so
    // program 15 recalls scene 16.
    const std::vector<std::pair<ofMidiEvent, std::string>> cases{
        {event(Kind::ControlChange, 1, 7, 127), "/link/1 1.000000"},
        {event(Kind::ControlChange, 1, 7, 0), "/link/1 0.000000"},
        {event(Kind::ControlChange, 2, 7, 127), ""},  // another channel
        {event(Kind::ControlChange, 1, 8, 127), ""},  // not mapped
        {event(Kind::PitchBend, 2, 0, 16383), "/link/2 1.000000"},
        {event(Kind::PitchBend, 2, 0, 8192), "/link/2 0.500031"},
        {event(Kind::NoteOn, 10, 36, 1), "/toggleLink 1.000000"},
        {event(Kind::NoteOff, 10, 36, 0), ""},
        {event(Kind::ControlChange, 1, 64, 64), "/curvedLinks 1.000000"},
        {event(Kind::ControlChange, 1, 64, 63), ""},
        {event(Kind::NoteOn, 1, 1, 100), "/reset 1.000000"},
        {event(Kind::NoteOn, 1, 40, 100), "/pad/2 0.500000 0.500000"},  // before any x or y: the middle
        {event(Kind::ControlChange, 1, 20, 127), ""},
        {event(Kind::ControlChange, 1, 21, 0), ""},
        {event(Kind::NoteOn, 1, 40, 100), "/pad/2 0.000000 1.000000"},  // the vertical position first
        {event(Kind::ProgramChange, 16, 0, 0), "/scene/recall i1"},
        {event(Kind::ProgramChange, 16, 15, 0), "/scene/recall i16"},
        {event(Kind::ProgramChange, 1, 0, 0), ""},  // another channel
    };
    // One mapping serves all the cases in order. The two CCs for the pad send nothing themselves;
    // they set x to 1 and y to 0, which the next spawn note then sends.
    for (const auto& [midi, expected] : cases) {
        EXPECT_EQ(translated(mapping, midi), expected) << "kind " << static_cast<int>(midi.kind) << " ch "
                                                        << midi.channel << " number " << midi.number;
    }
}

TEST(MidiMappingTest, TheDefaultDrivesTheFirstEightFadersWithCCsNoKeyboardSends) {
    MidiMapping mapping = MidiMapping::defaults();
    const std::vector<std::string> faders{"/1/multifader1/1", "/1/multifader1/2", "/1/multifader1/3", "/1/ringFader/1",
                                          "/1/ringFader/2",   "/1/ringFader/3",   "/link/1",          "/link/2"};
    for (std::size_t i = 0; i < faders.size(); ++i) {
        // Controllers rise with the list, from CC 102 for the first fader to CC 109 for the
        // eighth, so the order of the list matters.
        EXPECT_EQ(mapping.describe(faders[i]), "CC " + std::to_string(102 + i) + " ch 1");
    }
    EXPECT_EQ(mapping.bindings().size(), faders.size());
    // A keyboard's mod wheel, volume, sustain pedal and patch buttons.
    for (const ofMidiEvent& keyboard : {event(Kind::ControlChange, 1, 1, 90), event(Kind::ControlChange, 1, 7, 100),
                                        event(Kind::ControlChange, 1, 64, 127), event(Kind::ProgramChange, 1, 4, 0)}) {
        EXPECT_EQ(translated(mapping, keyboard), "") << "CC or program " << keyboard.number;
    }
    // Reading back the written JSON and writing it again must give the same text.
    EXPECT_EQ(mappingOf(mapping.toJson()).toJson(), mapping.toJson());
}

TEST(MidiMappingTest, ABrokenFileIsNamedAndGivesNoMapping) {
    // Each pair holds the file's text and the exact reason expected. Besides bad syntax and
    // unknown addresses, they cover a source of the wrong kind for its control, one source bound
    // to two controls, and pads whose parts are misnamed or misdriven.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"{", "not JSON"},
        {"[]", "not a JSON object of control addresses"},
        {R"({"/nowhere": "CC 1 ch 1"})", "/nowhere is no control MIDI can drive"},
        {R"({"/zPos": "CC 1 ch 1"})", "/zPos is no control MIDI can drive"},
        {R"({"/link/1": 7})",
         "/link/1: write it as \"CC 7 ch 1\", \"note 36 ch 10\", \"bend ch 1\" or \"program ch 1\""},
        {R"({"/link/1": "note 7 ch 1"})", "/link/1 cannot be driven by note 7 ch 1"},
        {R"({"/toggleLink": "bend ch 1"})", "/toggleLink cannot be driven by bend ch 1"},
        {R"({"/link/1": "program ch 1"})", "/link/1 cannot be driven by program ch 1"},
        {R"({"/scene/recall": "CC 7 ch 1"})", "/scene/recall cannot be driven by CC 7 ch 1"},
        {R"({"/scene/save": "program ch 1"})", "/scene/save is no control MIDI can drive"},
        {R"({"/link/1": "CC 7 ch 1", "/link/2": "CC 7 ch 1"})", "CC 7 ch 1 drives both /link/1 and /link/2"},
        {R"({"/pad/1": "CC 7 ch 1"})", "/pad/1: a pad takes {\"x\": ..., \"y\": ..., \"spawn\": ...}"},
        {R"({"/pad/1": {"z": "CC 7 ch 1"}})", "/pad/1: a pad takes x, y and spawn, not z"},
        {R"({"/pad/1": {"spawn": "CC 7 ch 1"}})", "/pad/1 cannot be driven by CC 7 ch 1"},
        {R"({"/pad/1": {"x": "note 7 ch 1"}})", "/pad/1 cannot be driven by note 7 ch 1"},
    };
    for (const auto& [text, reason] : cases) {
        // Starting from the filled defaults shows that a failed read clears the bindings already
        // there instead of keeping them.
        MidiMapping mapping = MidiMapping::defaults();
        std::string error;
        EXPECT_FALSE(mapping.readJson(text, error)) << text;
        EXPECT_EQ(error, reason) << text;
        EXPECT_TRUE(mapping.bindings().empty()) << text;
    }
}

TEST(MidiMappingTest, LearnReplacesWhatTheSourceAndTheControlDidBefore) {
    MidiMapping mapping = mappingOf(R"({"/link/1": "CC 7 ch 1", "/link/2": "CC 8 ch 1"})");
    // Learning returns the address that lost the source. CC 7 moves from the first link to the
    // second, and the second's former CC 8 is dropped, so it no longer sends anything.
    EXPECT_EQ(mapping.learn("/link/2", *MidiSource::fromWords("CC 7 ch 1")), "/link/1");
    EXPECT_EQ(mapping.describe("/link/1"), "");
    EXPECT_EQ(mapping.describe("/link/2"), "CC 7 ch 1");
    EXPECT_EQ(translated(mapping, event(Kind::ControlChange, 1, 8, 127)), "");
    // The bend was free, so no address is returned; it replaces CC 7 and leaves a single binding.
    EXPECT_EQ(mapping.learn("/link/2", *MidiSource::fromWords("bend ch 1")), std::nullopt);
    EXPECT_EQ(mapping.bindings().size(), 1u);
    EXPECT_TRUE(mapping.forget("/link/2"));
    // Forgetting reports whether there was a binding to remove, so the second call returns false.
    EXPECT_FALSE(mapping.forget("/link/2"));
    EXPECT_TRUE(mapping.bindings().empty());

    EXPECT_TRUE(MidiMapping::learnable("/brightness/1"));
    EXPECT_TRUE(MidiMapping::learnable("/reset"));
    // Being mappable in a file is not enough to be learnable: pads and scene recall are accepted
    // in JSON above but refused here.
    for (const char* address : {"/pad/1", "/zPos", "/camMove", "/midi/learn", "/scene/recall", "/nowhere", ""}) {
        EXPECT_FALSE(MidiMapping::learnable(address)) << address;
    }
    EXPECT_FALSE(MidiMapping::drives(*MidiSource::fromWords("note 1 ch 1"), "/link/1"));
    EXPECT_FALSE(MidiMapping::drives(*MidiSource::fromWords("bend ch 1"), "/toggleLink"));
}

TEST(MidiMappingTest, APadsMappingIsDescribedAndWrittenWhole) {
    MidiMapping mapping = mappingOf(R"({"/pad/1": {"x": "CC 20 ch 1", "y": "CC 21 ch 1", "spawn": "note 40 ch 1"}})");
    // The description lists the parts as x, y, spawn, and the round trip below must keep all
    // three.
    EXPECT_EQ(mapping.describe("/pad/1"), "x CC 20 ch 1, y CC 21 ch 1, spawn note 40 ch 1");
    EXPECT_EQ(mappingOf(mapping.toJson()).describe("/pad/1"), mapping.describe("/pad/1"));
}
