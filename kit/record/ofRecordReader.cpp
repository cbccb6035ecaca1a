// Reading a record file back, with a line for every fault found in it.
#include "record/ofRecordReader.h"

#include "base/ofLog.h"

#include <cerrno>
#include <cstring>
#include <fstream>

// Feeds a recording to an ofRecordParser one line at a time and turns each result into a skip, a
// warning or a refusal. A damaged line costs only itself, while a wrong first line or a newer
// format ends the read with `error` set and nothing returned. The run is taken from the parser
// after the loop, so a recording that was cut short still yields its complete frames.
std::optional<ofRecordedRun> ofReadRecording(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read the recording " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    ofRecordParser parser;
    std::string line;
    bool cutInsideLine = false;
    for (long number = 1; std::getline(file, line); ++number) {
        // A last line without its newline was being written when the recording stopped.
        if (file.eof()) {
            // getline sets eof only when the bytes run out before a newline. The partial line is
            // dropped unparsed, since "key 12 1 pressed 114" cut to "key 12 1 pressed 11" would
            // look whole with a wrong code.
            cutInsideLine = !line.empty();
            break;
        }
        switch (parser.readLine(line)) {
            case ofRecordParser::Result::Read: break;
            case ofRecordParser::Result::Damaged:
                ofLogWarning("replay") << path << " line " << number << " is damaged, skipped";
                break;
            case ofRecordParser::Result::NotARecord:
                error = path + " is not a Lumenograph recording";
                return std::nullopt;
            case ofRecordParser::Result::NewerVersion:
                error = path + " is a recording of format version " + std::to_string(parser.version()) +
                        ", newer than this program reads (" + std::to_string(ofRecordFormatVersion) + ")";
                return std::nullopt;
        }
    }
    // An empty file gets here, as does one whose only line lacks its newline: no line was parsed,
    // so no result refused it.
    if (!parser.started()) {
        error = path + " is not a Lumenograph recording";
        return std::nullopt;
    }
    ofRecordedRun run = parser.finish();
    if (cutInsideLine || !run.closedCleanly) {
        ofLogWarning("replay") << path << " was cut short; replaying its " << run.frameCount << " complete frames";
    }
    return run;
}
