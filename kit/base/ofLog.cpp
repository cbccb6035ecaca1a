// The kit's log: one line per message on standard error.
#include "base/ofLog.h"

#include "base/ofUtils.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {
std::atomic<bool> warningsEnabled{true};
}

void ofSetLogWarningsEnabled(bool enabled) { warningsEnabled = enabled; }

ofLogLine::ofLogLine(const char* level, std::string module) {
    const bool silenced = !warningsEnabled && std::strcmp(level, "error") != 0;
    if (silenced) text_.setstate(std::ios::badbit);
    text_ << "[" << level << "] " << module << ": ";
}

ofLogLine::~ofLogLine() {
    if (text_.bad()) return;
    // What a line quotes may come from outside: it stays one line and cannot reach the terminal.
    const std::string line = ofEscapeControls(text_.str()) + '\n';
    // One write per line so lines from the listener thread never interleave mid-line.
    std::fwrite(line.data(), 1, line.size(), stderr);
}
