#pragma once

#include "base/ofDefaults.h"

#include "app/ofInputEvent.h"
#include "osc/ofxOscMessage.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The text format of a recorded performance, one record per line (described for people in the README):
//
//   lumenograph-record 1                 format version
//   seed 1234                            the random seed
//   window 1024 768                      the window's size at start
//   fps 60                               the frame pacing (0: unpaced)
//   config 0 0 text "<?xml ..."          a read of config.xml: frame, place, then text, missing or unreadable
//   image "images/ball0.png" 3a7b...     an image's path in the data folder and its SHA-256 (or missing)
//   osc 12 0 "/pad/1" f 0.5 f 0.25       a control message: frame, place, address, typed arguments (i h f s)
//   key 12 1 pressed 114                 a key: frame, place, pressed or released, code
//   mouse 12 2 pressed 512 384 0         the mouse: frame, place, moved/dragged/pressed/released, x, y, button
//   resize 12 3 800 600                  a new window size
//   capacity 12 0 180                    the balls the stage holds before a spawn retires the oldest, from here on
//   frame 12                             frame 12 is complete
//   end                                  the recording was closed cleanly
//
// Strings are quoted, with C escapes. Places order the inputs handled within one frame.

inline constexpr int ofRecordFormatVersion = 1;

struct ofRecordHeader {
    int version = ofRecordFormatVersion;
    std::uint32_t seed = 0;
    int width = ofDefaultWidth;
    int height = ofDefaultHeight;
    double fps = ofDefaultFrameRate;
};

// One read of the setup file as the program saw it: its text, or that it was missing, or why it could not be read.
struct ofSetupFileRead {
    enum class Outcome { Missing, Text, Unreadable };
    Outcome outcome = Outcome::Missing;
    std::string content;

    friend bool operator==(const ofSetupFileRead& a, const ofSetupFileRead& b) {
        return a.outcome == b.outcome && a.content == b.content;
    }
};

// An image named by the setup file: its path in the data folder and its SHA-256 in hex, empty when missing.
struct ofRecordedImage {
    std::string path;
    std::string sha256;
};

// The stage's capacity as the live run decided it from its frame times, which a replay does not share.
struct ofStageCapacity {
    std::uint32_t balls = 0;

    friend bool operator==(const ofStageCapacity& a, const ofStageCapacity& b) { return a.balls == b.balls; }
};

// Something handled in a frame, at a place in that frame's order.
struct ofRecordedEvent {
    using Variant = std::variant<ofInputEvent, ofxOscMessage, ofSetupFileRead, ofStageCapacity>;
    std::uint64_t frame = 0;
    std::uint32_t place = 0;
    Variant what;
};

// The lines of the format. Each append adds one line, its newline included, reusing `out`'s storage.
void ofAppendHeader(std::string& out, const ofRecordHeader& header);
void ofAppendImage(std::string& out, const ofRecordedImage& image);
void ofAppendEvent(std::string& out, std::uint64_t frame, std::uint32_t place, const ofInputEvent& input);
void ofAppendEvent(std::string& out, std::uint64_t frame, std::uint32_t place, const ofxOscMessage& message);
void ofAppendEvent(std::string& out, std::uint64_t frame, std::uint32_t place, const ofSetupFileRead& read);
void ofAppendEvent(std::string& out, std::uint64_t frame, std::uint32_t place, const ofStageCapacity& capacity);
void ofAppendEvent(std::string& out, const ofRecordedEvent& event);
void ofAppendFrameEnd(std::string& out, std::uint64_t frame);
void ofAppendRecordEnd(std::string& out);

// A recording read back: its header, images and the events of its complete frames, by frame then place.
struct ofRecordedRun {
    ofRecordHeader header;
    std::vector<ofRecordedImage> images;
    std::vector<ofRecordedEvent> events;
    std::uint64_t frameCount = 0;  // frames 0 .. frameCount - 1 are complete
    bool closedCleanly = false;
};

// Reads a recording line by line, trusting none of it.
class ofRecordParser {
public:
    enum class Result { Read, Damaged, NotARecord, NewerVersion };

    // The first line must be the version line, else NotARecord (or NewerVersion); a later line that cannot be
    // read is Damaged and leaves the run as it was.
    Result readLine(std::string_view line);
    // The run read so far: events after the last complete frame are left out.
    ofRecordedRun finish();
    int version() const { return run_.header.version; }
    bool started() const { return started_; }

private:
    Result readBodyLine(std::string_view line);
    bool readFrameEnd(std::uint64_t frame);

    ofRecordedRun run_;
    std::vector<ofRecordedEvent> pending_;
    bool started_ = false;
    bool sawFrame_ = false;
};
