// The kit's log: one line per message on standard error.
#include "base/ofLog.h"

#include "base/ofConsole.h"
#include "base/ofUtils.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<bool> warningsEnabled{true};

// Whether standard error is the journal's stream: a service manager that hands the journal a stream sets
// JOURNAL_STREAM to its device and inode, which a redirection of standard error no longer matches.
bool stderrIsJournal() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    unsigned long long device = 0, inode = 0;
    struct stat status {};
    if (!stream || std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
    if (fstat(fileno(stderr), &status) != 0) return false;
    return status.st_dev == device && status.st_ino == inode;
}

// The syslog priority the journal reads at the start of a line: "<3>" for an error, "<4>" a warning, "<5>" a notice.
const char* journalPriority(const char* level) {
    static const bool toJournal = stderrIsJournal();
    if (!toJournal) return "";
    if (std::strcmp(level, "error") == 0) return "<3>";
    if (std::strcmp(level, "warning") == 0) return "<4>";
    return "<5>";
}

}  // namespace

void ofSetLogWarningsEnabled(bool enabled) { warningsEnabled = enabled; }

ofLogLine::ofLogLine(const char* level, std::string module) : ofLogLine(level) {
    text_ << "[" << level << "] " << module << ": ";
}

ofLogLine::ofLogLine(const char* level) {
    const bool silenced = !warningsEnabled && std::strcmp(level, "error") != 0;
    if (silenced) text_.setstate(std::ios::badbit);
    text_ << journalPriority(level);
}

ofLogLine::~ofLogLine() {
    if (text_.bad()) return;
    // What a line quotes may come from outside: it stays one line and cannot reach the terminal.
    const std::string line = ofEscapeControls(text_.str()) + '\n';
    // One write per line so lines from the listener thread never interleave mid-line.
    ofConsoleFlushBeforeError();
    std::fwrite(line.data(), 1, line.size(), stderr);
}
