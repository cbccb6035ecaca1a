#pragma once

#include <sstream>
#include <string>

// One line on the kit's log (standard error), written when the object goes out of scope:
//   ofLogWarning("ofxOscReceiver") << "cannot listen on UDP port " << port;
// writes "[warning] ofxOscReceiver: cannot listen on UDP port 8000".
class ofLogLine {
public:
    ofLogLine(const char* level, std::string module);
    // A line written as its text alone, with no level or module before it; the journal still reads its level.
    explicit ofLogLine(const char* level);
    ~ofLogLine();
    ofLogLine(const ofLogLine&) = delete;
    ofLogLine& operator=(const ofLogLine&) = delete;

    template <typename T>
    ofLogLine& operator<<(const T& value) {
        text_ << value;
        return *this;
    }

private:
    std::ostringstream text_;
};

inline ofLogLine ofLogNotice(const std::string& module) { return ofLogLine("notice", module); }
inline ofLogLine ofLogWarning(const std::string& module) { return ofLogLine("warning", module); }
inline ofLogLine ofLogError(const std::string& module) { return ofLogLine("error", module); }

// The lines the README quotes word for word, written as they are: where the frames or a recording go, a render's
// progress, and the command line's refusals (as its usage errors read):
//   ofLogPlainNotice() << "recording to " << path;
inline ofLogLine ofLogPlainNotice() { return ofLogLine("notice"); }
inline ofLogLine ofLogPlainError() { return ofLogLine("error"); }

// Silences the kit's warnings (errors still show); for benchmarks and fuzzing.
void ofSetLogWarningsEnabled(bool enabled);
