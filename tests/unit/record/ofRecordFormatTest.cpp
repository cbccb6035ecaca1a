/*
 * Checks the text format of recordings by writing events, feeding the lines to ofRecordParser and
 * comparing the run that finish returns. The first line has to name the format and its version;
 * after it come events and frame markers, and a marker completes its frame. Events of a frame
 * without a marker are left out of the run, and a damaged line is refused without stopping the
 * reading. The parser tests work on strings in memory, while the ofReadRecording tests go through
 * a temporary file and also check what is reported.
 */
#include "record/ofRecordFormat.h"
#include "record/ofRecordReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>

namespace {

ofxOscMessage message(const std::string& address) {
    ofxOscMessage m;
    m.setAddress(address);
    return m;
}

// Writes `events` and frame markers for frames 0..frames-1 after a header, as the recorder does.
std::string recording(const std::vector<ofRecordedEvent>& events, std::uint64_t frames) {
    // An event of frame n needs n < frames to survive, since finish leaves out what lies past the
    // last marker. With frames = 3 the markers are 0, 1 and 2.
    std::string text;
    // Width and rate differ from the 1024 and 60 a run has without a header, so a header that was
    // not read would show.
    ofAppendHeader(text, ofRecordHeader{1, 77, 800, 600, 30});
    for (const ofRecordedEvent& event : events) ofAppendEvent(text, event);
    for (std::uint64_t frame = 0; frame < frames; ++frame) ofAppendFrameEnd(text, frame);
    ofAppendRecordEnd(text);
    return text;
}

// Passes each line on without its newline and, if `damaged` is given, adds the number of refused
// lines to it. The text must end in a newline: without one, find returns npos and end + 1 wraps
// round to 0.
ofRecordedRun parse(const std::string& text, int* damaged = nullptr) {
    ofRecordParser parser;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const auto result = parser.readLine(std::string_view(text).substr(start, end - start));
        if (damaged && result == ofRecordParser::Result::Damaged) ++*damaged;
        start = end + 1;
    }
    return parser.finish();
}

TEST(ofRecordFormat, EveryKindOfEventReadsBackAsWritten) {
    ofxOscMessage pad = message("/pad/1");
    // 0.1 has no exact binary form and denorm_min is the smallest positive float, so both come
    // back equal only if the text carries enough digits.
    pad.addFloatArg(0.1f);
    pad.addFloatArg(std::numeric_limits<float>::denorm_min());
    pad.addIntArg(-7);
    pad.addInt64Arg(std::numeric_limits<std::int64_t>::max());
    // A record takes one line, so the newline has to be escaped, as do the quotes and the
    // backslash. The é checks that bytes outside ASCII pass through.
    pad.addStringArg("a \"quoted\" \\ line\nwith é");
    ofxOscMessage odd = message("/with space/\"quote\"");
    // Infinity has no digits, so it needs a spelling that the reader accepts as well.
    odd.addFloatArg(std::numeric_limits<float>::infinity());
    const std::vector<ofRecordedEvent> events = {
        {0, 0, ofSetupFileRead{ofSetupFileRead::Outcome::Text, "<config>\n\t<path>images</path>\n</config>\n"}},
        {0, 1, pad},
        {0, 2, odd},
        {1, 0, ofInputEvent{ofInputEvent::Kind::KeyPressed, 114}},
        {1, 1, ofInputEvent{ofInputEvent::Kind::MouseDragged, 0, -3, 900, 2}},
        {1, 2, ofInputEvent{ofInputEvent::Kind::Resized, 0, 640, 480}},
        {2, 0, ofSetupFileRead{ofSetupFileRead::Outcome::Missing, ""}},
        {2, 1, ofSetupFileRead{ofSetupFileRead::Outcome::Unreadable, "permission denied"}},
        {2, 2, ofStageCapacity{183}},
    };
    int damaged = 0;
    const ofRecordedRun run = parse(recording(events, 3), &damaged);
    EXPECT_EQ(damaged, 0);
    EXPECT_EQ(run.header.seed, 77u);
    EXPECT_EQ(run.header.width, 800);
    EXPECT_EQ(run.header.fps, 30);
    EXPECT_EQ(run.frameCount, 3u);
    EXPECT_TRUE(run.closedCleanly);
    ASSERT_EQ(run.events.size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(run.events[i].frame, events[i].frame) << i;
        EXPECT_EQ(run.events[i].place, events[i].place) << i;
        // Compares with == inside EXPECT_TRUE and names the event by its index, so the variant
        // does not have to be printable.
        EXPECT_TRUE(run.events[i].what == events[i].what) << "event " << i << " reads back differently";
    }
}

TEST(ofRecordFormat, ReplaysInFrameThenPlaceOrderWhateverTheLineOrder) {
    // The two osc lines stand in reverse: place 1 comes before place 0 in the same frame, and
    // finish has to put "/a" first.
    const std::string text =
        "lumenograph-record 1\n"
        "osc 0 1 \"/b\"\n"
        "osc 0 0 \"/a\"\n"
        "key 1 0 pressed 32\n"
        "frame 0\n"
        "frame 1\n";
    const ofRecordedRun run = parse(text);
    ASSERT_EQ(run.events.size(), 3u);
    EXPECT_EQ(std::get<ofxOscMessage>(run.events[0].what).getAddress(), "/a");
    EXPECT_EQ(std::get<ofxOscMessage>(run.events[1].what).getAddress(), "/b");
    EXPECT_EQ(run.events[2].frame, 1u);
}

TEST(ofRecordFormat, DamagedAndHostileLinesAreRefusedAndLeaveTheRunAsItWas) {
    // Several numbers lie just past a limit: 4294967296 is 2^32, one too many for a place, and
    // 18446744073709551616 is 2^64, one too many for a frame. The marker 18446744073709551615 does
    // fit 64 bits, but the frame count is the last marker plus one and would wrap to 0.
    const std::string lines[] = {
        "osc 0 0 /pad/1",                       // unquoted address
        "osc 0 0 \"/pad/1",                     // unclosed quote
        "osc 0 0 \"/pad/1\\\"",                 // escaped closing quote
        "osc 0 0 \"/pad/1\" f",                 // tag without value
        "osc 0 0 \"/pad/1\" f 0.5x",            // trailing garbage in a number
        "osc 0 0 \"/pad/1\" q 1",               // unknown tag
        "osc 0 0 \"/pad/1\" i 99999999999",     // int32 out of range
        "osc -1 0 \"/pad/1\"",                  // negative frame
        "osc 0 4294967296 \"/pad/1\"",          // place out of range
        "osc 18446744073709551616 0 \"/a\"",    // frame out of range
        "key 0 0 pressed",                      // missing code
        "key 0 0 held 3",                       // unknown key action
        "mouse 0 0 pressed 1 2",                // missing button
        "resize 0 0 0 768",                     // empty window
        "resize 0 0 100000 100000",             // absurd window
        "config 0 0 text",                      // text missing
        "config 0 0 missing \"extra\"",         // trailing words
        "capacity 0 0 -5",                      // negative capacity
        "capacity 0 0 12 13",                   // trailing words
        "image \"a.png\" 1234",                 // not a digest
        "window 1024",                          // half a size
        "fps -1",                               // negative rate
        "fps nan",                              // not a rate
        "frame x",                              // not a number
        "frame 18446744073709551615",           // no frame after it
        "osc  0 0 \"/a\"",                      // two spaces
        "bogus 1 2 3",                          // unknown record
        std::string(100000, '"'),               // a line of quotes
        "osc 0 0 \"" + std::string(100000, '\\'),  // a line of escapes
    };
    for (const std::string& line : lines) {
        // A new parser for each line, so that one line cannot hide or cause the failure of
        // another.
        ofRecordParser parser;
        ASSERT_EQ(parser.readLine("lumenograph-record 1"), ofRecordParser::Result::Read);
        EXPECT_EQ(parser.readLine(line), ofRecordParser::Result::Damaged) << line;
        const ofRecordedRun run = parser.finish();
        EXPECT_TRUE(run.events.empty()) << line;
        // 1024 and 60 are what a run holds when no line has set them. A refused line such as "fps
        // -1" must not leave a half-read value behind.
        EXPECT_EQ(run.header.width, 1024) << line;
        EXPECT_EQ(run.header.fps, 60) << line;
    }
}

TEST(ofRecordFormat, FramesAfterTheLastMarkerAndEventsOfCompleteFramesAreLeftOut) {
    ofRecordParser parser;
    parser.readLine("lumenograph-record 1");
    parser.readLine("osc 0 0 \"/a\"");
    parser.readLine("frame 0");
    // The marker has closed frame 0, so an event for it comes too late and is refused rather than
    // added.
    EXPECT_EQ(parser.readLine("osc 0 1 \"/late\""), ofRecordParser::Result::Damaged);
    EXPECT_EQ(parser.readLine("frame 0"), ofRecordParser::Result::Damaged) << "markers only go forward";
    // Accepted, as frame 1 is still open, but no marker completes it. The run therefore has one
    // frame and one event, "/a".
    parser.readLine("osc 1 0 \"/cut\"");
    const ofRecordedRun run = parser.finish();
    EXPECT_EQ(run.frameCount, 1u);
    ASSERT_EQ(run.events.size(), 1u);
    // There was no "end" line.
    EXPECT_FALSE(run.closedCleanly);
}

TEST(ofRecordFormat, TheFirstLineDecidesWhetherItIsARecordingThisProgramReads) {
    ofRecordParser newer;
    EXPECT_EQ(newer.readLine("lumenograph-record 2"), ofRecordParser::Result::NewerVersion);
    // The version is kept even though the recording is refused, so that the error can name it.
    EXPECT_EQ(newer.version(), 2);
    // Besides foreign text and an empty line, this covers a missing version, a version below 1 and
    // words after the version.
    for (const char* first : {"", "lumenograph-record", "lumenograph-record 0", "lumenograph-record 1 x", "<?xml"}) {
        ofRecordParser parser;
        EXPECT_EQ(parser.readLine(first), ofRecordParser::Result::NotARecord) << first;
    }
}

class ofReadRecordingTest : public ::testing::Test {
protected:
    // The temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file before the path is returned to be read. Each call replaces the earlier contents.
    std::string write(const std::string& text) {
        std::ofstream(path_, std::ios::binary) << text;
        return path_;
    }
    // GoogleTest runs this after a failed ASSERT too, so the file does not stay behind.
    void TearDown() override { ::unlink(path_.c_str()); }

    // The process id keeps test programs running at the same time apart. Tests within one process
    // run in turn and can share the name.
    std::string path_ = ::testing::TempDir() + "recording-" + std::to_string(::getpid()) + ".lrec";
};

TEST_F(ofReadRecordingTest, ACutLastLineIsNotReadAndTheRunEndsAtItsLastCompleteFrame) {
    std::string error;
    testing::internal::CaptureStderr();
    // "fra" has no newline, so it is taken as cut off rather than as damaged. Frame 1 has no
    // marker, which leaves out "/b" and ends the run after frame 0.
    const auto run = ofReadRecording(write("lumenograph-record 1\nosc 0 0 \"/a\"\nframe 0\nosc 1 0 \"/b\"\nfra"), error);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(run) << error;
    EXPECT_EQ(run->frameCount, 1u);
    EXPECT_EQ(run->events.size(), 1u);
    EXPECT_NE(said.find("was cut short; replaying its 1 complete frames"), std::string::npos) << said;
}

TEST_F(ofReadRecordingTest, NamesEachDamagedLineAndGoesOn) {
    std::string error;
    testing::internal::CaptureStderr();
    const auto run = ofReadRecording(write("lumenograph-record 1\nosc 0 0 \"/a\"\nosc zero\nframe 0\nend\n"), error);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->events.size(), 1u);
    EXPECT_NE(said.find("line 3 is damaged, skipped"), std::string::npos) << said;
    EXPECT_EQ(said.find("cut short"), std::string::npos) << said;
}

TEST_F(ofReadRecordingTest, RefusesWhatIsNoRecordingOrTooNew) {
    std::string error;
    EXPECT_FALSE(ofReadRecording(write("lumenograph-record 9\nframe 0\n"), error));
    EXPECT_NE(error.find("format version 9, newer than this program reads (1)"), std::string::npos) << error;
    // An empty file has no first line to name the format, and is told apart from a file that
    // cannot be opened, as below.
    EXPECT_FALSE(ofReadRecording(write(""), error));
    EXPECT_NE(error.find("is not a Lumenograph recording"), std::string::npos) << error;
    EXPECT_FALSE(ofReadRecording(path_ + ".absent", error));
    EXPECT_NE(error.find("cannot read the recording"), std::string::npos) << error;
}

}  // namespace
