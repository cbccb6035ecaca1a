#pragma once

#include <sstream>
#include <string>

// One line on the kit's log (standard error), written when the object goes out of scope:
//   ofLogWarning("ofxOscReceiver") << "cannot listen on UDP port " << port;
class ofLogLine {
public:
    ofLogLine(const char* level, std::string module);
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

// Silences the kit's warnings (errors still show); for benchmarks and fuzzing.
void ofSetLogWarningsEnabled(bool enabled);
