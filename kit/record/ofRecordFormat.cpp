// The record file's lines: written from events, read back into a run.
#include "record/ofRecordFormat.h"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// Turns a performance into lines of text and back. The ofAppend functions add newline-ended lines
// to a string, and ofRecordParser takes lines one at a time, splitting them with Words; the two
// sides share no grammar beyond the kind tables, so a change to a line's fields must be made in
// both. The first line must name the format and version before anything else is read. Events then
// wait in pending_ until a frame marker completes their frame, which moves them, sorted, into the
// run, so a record cut short loses only the events after its last marker.
const char* const magic = "lumenograph-record";

// One table serves both ways: appendInput() looks up the word for a kind, readInputKind() the kind
// for a word, so the two can't drift apart.
struct KindName {
    ofInputEvent::Kind kind;
    const char* word;
};
constexpr KindName keyKinds[] = {{ofInputEvent::Kind::KeyPressed, "pressed"},
                                 {ofInputEvent::Kind::KeyReleased, "released"}};
constexpr KindName mouseKinds[] = {{ofInputEvent::Kind::MouseMoved, "moved"},
                                   {ofInputEvent::Kind::MouseDragged, "dragged"},
                                   {ofInputEvent::Kind::MousePressed, "pressed"},
                                   {ofInputEvent::Kind::MouseReleased, "released"}};

// --- writing

template <typename Number>
void appendNumber(std::string& out, Number value) {
    // to_chars ignores the locale, so the decimal mark stays a point, and 64 characters hold any
    // 64-bit integer or shortest double. It writes no terminator, hence the length from
    // written.ptr.
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value);
    out.push_back(' ');
    out.append(text, written.ptr);
}

// `word` must be non-empty and free of spaces, or Words would refuse or split it on reading.
void appendWord(std::string& out, std::string_view word) {
    out.push_back(' ');
    out.append(word);
}

// Plain printable text goes as it is; anything else through GLib's C escapes.
void appendQuoted(std::string& out, std::string_view text) {
    out.append(" \"");
    // Bytes from 0x80 up fail this test whether char is signed or not, so UTF-8 text is escaped as
    // well: é becomes \303\251. Line breaks are escaped too, which keeps an event on one line.
    const bool plain = std::all_of(text.begin(), text.end(),
                                   [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
    if (plain) {
        out.append(text);
    } else {
        const std::unique_ptr<gchar, decltype(&g_free)> escaped(g_strescape(std::string(text).c_str(), nullptr), g_free);
        out.append(escaped.get());
    }
    out.push_back('"');
}

// Where an event belongs in the run: the parser sorts by frame, then by place within it.
struct Stamp {
    std::uint64_t frame;
    std::uint32_t place;
};

void appendPlace(std::string& out, const char* kind, Stamp event) {
    out.append(kind);
    appendNumber(out, event.frame);
    appendNumber(out, event.place);
}

// readEventBody() takes the fields back in this same order. A press of key 97 in frame 12, place
// 1, is `key 12 1 pressed 97`; a resize carries the window's size in x and y.
void appendInput(std::string& out, Stamp event, const ofInputEvent& input) {
    if (input.kind == ofInputEvent::Kind::Resized) {
        appendPlace(out, "resize", event);
        appendNumber(out, input.x);
        appendNumber(out, input.y);
        return;
    }
    for (const KindName& name : keyKinds) {
        if (name.kind != input.kind) continue;
        appendPlace(out, "key", event);
        appendWord(out, name.word);
        appendNumber(out, input.key);
        return;
    }
    for (const KindName& name : mouseKinds) {
        if (name.kind != input.kind) continue;
        appendPlace(out, "mouse", event);
        appendWord(out, name.word);
        appendNumber(out, input.x);
        appendNumber(out, input.y);
        appendNumber(out, input.button);
    }
}

// Each argument is a one-letter type tag and its value, so no count is needed: address /a with int
// 5 and float 0.5 in frame 3, place 0, is `osc 3 0 "/a" i 5 f 0.5`.
void appendMessage(std::string& out, Stamp event, const ofxOscMessage& message) {
    appendPlace(out, "osc", event);
    appendQuoted(out, message.getAddress());
    for (const ofxOscArg& argument : message.getArgs()) {
        if (const auto* i = std::get_if<std::int32_t>(&argument)) {
            appendWord(out, "i");
            appendNumber(out, *i);
        } else if (const auto* h = std::get_if<std::int64_t>(&argument)) {
            appendWord(out, "h");
            appendNumber(out, *h);
        } else if (const auto* f = std::get_if<float>(&argument)) {
            appendWord(out, "f");
            appendNumber(out, *f);  // the shortest text that reads back as the same float
        } else {
            // What is left is taken to be a string; std::get would throw if ofxOscArg gained
            // another type.
            appendWord(out, "s");
            appendQuoted(out, std::get<std::string>(argument));
        }
    }
}

void appendSetupRead(std::string& out, Stamp event, const ofSetupFileRead& read) {
    appendPlace(out, "config", event);
    switch (read.outcome) {
        // Returns without a quoted part, because readSetupRead() wants the line to end here.
        case ofSetupFileRead::Outcome::Missing: appendWord(out, "missing"); return;
        case ofSetupFileRead::Outcome::Text: appendWord(out, "text"); break;
        case ofSetupFileRead::Outcome::Unreadable: appendWord(out, "unreadable"); break;
    }
    appendQuoted(out, read.content);
}

// --- reading

// The words of one line, taken from the left.
class Words {
public:
    explicit Words(std::string_view line) : rest_(line) {}

    bool word(std::string_view& word) {
        if (!space()) return false;
        const std::size_t end = std::min(rest_.find(' '), rest_.size());
        word = rest_.substr(0, end);
        rest_.remove_prefix(end);
        // Two spaces in a row leave an empty word, which is refused, not skipped.
        return !word.empty();
    }

    bool is(std::string_view expected) {
        std::string_view found;
        return word(found) && found == expected;
    }

    template <typename Number>
    bool number(Number& value) {
        std::string_view text;
        if (!word(text)) return false;
        const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole word must be the number: 12x, an overflowing value and -1 for an unsigned type
        // all fail.
        return read.ec == std::errc() && read.ptr == text.data() + text.size();
    }

    bool quoted(std::string& text) {
        if (!space() || rest_.empty() || rest_.front() != '"') return false;
        // A backslash skips the character after it, so an escaped quote doesn't end the text: in
        // "a\"b" the scan goes 1, 2, 4, 5 and stops at the last quote. Without a closing quote it
        // reaches the end and fails.
        std::size_t close = 1;
        while (close < rest_.size() && rest_[close] != '"') close += rest_[close] == '\\' ? 2 : 1;
        if (close >= rest_.size()) return false;
        const std::string inner(rest_.substr(1, close - 1));
        rest_.remove_prefix(close + 1);
        const std::unique_ptr<gchar, decltype(&g_free)> plain(g_strcompress(inner.c_str()), g_free);
        text = plain.get();
        return true;
    }

    bool done() const { return rest_.empty(); }

private:
    // Words are separated by one space; the first word has none before it.
    bool space() {
        if (first_) {
            first_ = false;
            return true;
        }
        if (rest_.empty() || rest_.front() != ' ') return false;
        rest_.remove_prefix(1);
        return true;
    }

    std::string_view rest_;
    bool first_ = true;
};

bool readInputKind(Words& words, const KindName* names, std::size_t count, ofInputEvent& input) {
    std::string_view word;
    if (!words.word(word)) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (word != names[i].word) continue;
        input.kind = names[i].kind;
        return true;
    }
    return false;
}

// Reads pairs of tag and value up to the line's end; no arguments at all is valid. On false the
// message may be half filled.
bool readArguments(Words& words, ofxOscMessage& message) {
    std::string_view tag;
    while (!words.done()) {
        if (!words.word(tag) || tag.size() != 1) return false;
        std::int32_t i = 0;
        std::int64_t h = 0;
        float f = 0;
        std::string s;
        switch (tag[0]) {
            case 'i': if (!words.number(i)) return false; message.addIntArg(i); break;
            case 'h': if (!words.number(h)) return false; message.addInt64Arg(h); break;
            case 'f': if (!words.number(f)) return false; message.addFloatArg(f); break;
            case 's': if (!words.quoted(s)) return false; message.addStringArg(s); break;
            default: return false;
        }
    }
    return true;
}

bool readSetupRead(Words& words, ofSetupFileRead& read) {
    std::string_view outcome;
    if (!words.word(outcome)) return false;
    if (outcome == "missing") {
        read.outcome = ofSetupFileRead::Outcome::Missing;
        return words.done();
    }
    if (outcome == "text") read.outcome = ofSetupFileRead::Outcome::Text;
    else if (outcome == "unreadable") read.outcome = ofSetupFileRead::Outcome::Unreadable;
    else return false;
    return words.quoted(read.content) && words.done();
}

// On false `event` may be partly filled and must be dropped, as readBodyLine() does. The osc
// branch needs no done() because readArguments() runs to the line's end.
bool readEventBody(std::string_view kind, Words& words, ofRecordedEvent& event) {
    if (kind == "osc") {
        ofxOscMessage message;
        std::string address;
        if (!words.quoted(address)) return false;
        message.setAddress(address);
        if (!readArguments(words, message)) return false;
        event.what = std::move(message);
        return true;
    }
    if (kind == "capacity") {
        ofStageCapacity capacity;
        if (!words.number(capacity.balls) || !words.done()) return false;
        event.what = capacity;
        return true;
    }
    if (kind == "config") {
        ofSetupFileRead read;
        if (!readSetupRead(words, read)) return false;
        event.what = std::move(read);
        return true;
    }
    ofInputEvent input;
    bool read = false;
    if (kind == "key") {
        read = readInputKind(words, keyKinds, std::size(keyKinds), input) && words.number(input.key);
    } else if (kind == "mouse") {
        read = readInputKind(words, mouseKinds, std::size(mouseKinds), input) && words.number(input.x) &&
               words.number(input.y) && words.number(input.button);
    } else if (kind == "resize") {
        input.kind = ofInputEvent::Kind::Resized;
        read = words.number(input.x) && words.number(input.y) && input.x > 0 && input.y > 0 && input.x <= 16384 &&
               input.y <= 16384;
    }
    event.what = input;
    return read && words.done();
}

bool isSha256(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) { return g_ascii_isxdigit(c); });
}

}  // namespace

void ofAppendHeader(std::string& out, const ofRecordHeader& header) {
    out.append(magic);
    appendNumber(out, header.version);
    out.append("\nseed");
    appendNumber(out, header.seed);
    out.append("\nwindow");
    appendNumber(out, header.width);
    appendNumber(out, header.height);
    out.append("\nfps");
    appendNumber(out, header.fps);
    out.push_back('\n');
}

void ofAppendImage(std::string& out, const ofRecordedImage& image) {
    out.append("image");
    appendQuoted(out, image.path);
    // An empty digest would leave an empty word, which Words refuses.
    appendWord(out, image.sha256.empty() ? "missing" : image.sha256);
    out.push_back('\n');
}

void ofAppendEvent(std::string& out, std::uint64_t frame, std::uint32_t place, const ofInputEvent& input) {
    appendInput(out, {frame, place}, input);
    out.push_back('\n');
}

void ofAppendEvent(std::string& out, std::uint64_t frame, std::uint32_t place, const ofxOscMessage& message) {
    appendMessage(out, {frame, place}, message);
    out.push_back('\n');
}

void ofAppendEvent(std::string& out, std::uint64_t frame, std::uint32_t place, const ofSetupFileRead& read) {
    appendSetupRead(out, {frame, place}, read);
    out.push_back('\n');
}

void ofAppendEvent(std::string& out, std::uint64_t frame, std::uint32_t place, const ofStageCapacity& capacity) {
    appendPlace(out, "capacity", {frame, place});
    appendNumber(out, capacity.balls);
    out.push_back('\n');
}

// The overload is picked by the type the event holds, so a new type of event needs its own
// ofAppendEvent() with frame and place.
void ofAppendEvent(std::string& out, const ofRecordedEvent& event) {
    std::visit([&](const auto& what) { ofAppendEvent(out, event.frame, event.place, what); }, event.what);
}

void ofAppendFrameEnd(std::string& out, std::uint64_t frame) {
    out.append("frame");
    appendNumber(out, frame);
    out.push_back('\n');
}

void ofAppendRecordEnd(std::string& out) { out.append("end\n"); }

ofRecordParser::Result ofRecordParser::readLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (started_) return readBodyLine(line);
    Words words(line);
    int version = 0;
    // started_ stays false until this succeeds, so each line given before then is tested as the
    // first one.
    if (!words.is(magic) || !words.number(version) || !words.done() || version < 1) return Result::NotARecord;
    run_.header.version = version;
    if (version > ofRecordFormatVersion) return Result::NewerVersion;
    started_ = true;
    return Result::Read;
}

ofRecordParser::Result ofRecordParser::readBodyLine(std::string_view line) {
    Words words(line);
    std::string_view kind;
    // An empty line is skipped, but one that begins with a space is damaged.
    if (!words.word(kind)) return line.empty() ? Result::Read : Result::Damaged;
    ofRecordHeader& header = run_.header;
    if (kind == "seed") return words.number(header.seed) && words.done() ? Result::Read : Result::Damaged;
    if (kind == "window") {
        int width = 0, height = 0;
        if (!words.number(width) || !words.number(height) || !words.done()) return Result::Damaged;
        if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return Result::Damaged;
        header.width = width;
        header.height = height;
        return Result::Read;
    }
    if (kind == "fps") {
        double fps = 0;
        // Written as a negated range so that NaN, which from_chars accepts, is refused too; 0 is
        // allowed and means unpaced.
        if (!words.number(fps) || !words.done() || !(fps >= 0 && fps <= 1000)) return Result::Damaged;
        header.fps = fps;
        return Result::Read;
    }
    if (kind == "image") {
        ofRecordedImage image;
        std::string_view sha;
        if (!words.quoted(image.path) || !words.word(sha) || !words.done()) return Result::Damaged;
        if (sha != "missing" && !isSha256(sha)) return Result::Damaged;
        if (sha != "missing") image.sha256 = sha;
        run_.images.push_back(std::move(image));
        return Result::Read;
    }
    if (kind == "frame") {
        std::uint64_t frame = 0;
        // readFrameEnd() comes last because it changes the run: it must not act on a line that
        // proves damaged.
        return words.number(frame) && words.done() && readFrameEnd(frame) ? Result::Read : Result::Damaged;
    }
    if (kind == "end") {
        if (!words.done()) return Result::Damaged;
        run_.closedCleanly = true;
        return Result::Read;
    }
    ofRecordedEvent event;
    if (!words.number(event.frame) || !words.number(event.place) || !readEventBody(kind, words, event)) {
        return Result::Damaged;
    }
    // After `frame 9` frameCount is 10, so an event of frame 9 is refused and one of frame 10
    // waits in pending_.
    if (sawFrame_ && event.frame < run_.frameCount) return Result::Damaged;  // its frame is already complete
    pending_.push_back(std::move(event));
    return Result::Read;
}

// Frame markers only go forward; the events of frames up to this one are complete.
bool ofRecordParser::readFrameEnd(std::uint64_t frame) {
    // The largest number is refused because frame + 1 would wrap to 0. A repeated marker is
    // refused as well, but gaps are allowed: 9 can be followed by 12.
    if (frame == std::numeric_limits<std::uint64_t>::max() || (sawFrame_ && frame < run_.frameCount)) return false;
    sawFrame_ = true;
    run_.frameCount = frame + 1;
    // Events may come ahead of their frame: with frames 4, 5, 4 pending, marker 4 takes both 4s
    // and leaves the 5 for later.
    const auto done = std::stable_partition(pending_.begin(), pending_.end(),
                                            [frame](const ofRecordedEvent& event) { return event.frame <= frame; });
    // Sorting each batch is enough: later batches hold only higher frames, so the run's events
    // stay in frame order, which ofPerformance::seekFrame() depends on. Events with equal frame
    // and place keep their order in the file.
    std::stable_sort(pending_.begin(), done, [](const ofRecordedEvent& a, const ofRecordedEvent& b) {
        return a.frame != b.frame ? a.frame < b.frame : a.place < b.place;
    });
    run_.events.insert(run_.events.end(), std::make_move_iterator(pending_.begin()), std::make_move_iterator(done));
    pending_.erase(pending_.begin(), done);
    return true;
}

// Events still pending belong to a frame with no marker, so they are dropped as incomplete. The
// run is moved out, so this is the parser's last call.
ofRecordedRun ofRecordParser::finish() {
    pending_.clear();
    return std::move(run_);
}
