// The record file written as the run goes.
#include "record/ofRecordWriter.h"

#include "base/ofLog.h"
#include "files/ofFileUtils.h"

#include <cerrno>
#include <cstring>

// Builds each line of a recording in the shared line_ and hands it to write(), which appends it to
// the file that open() created. The header goes out inside open(), ahead of anything else. Before
// open() succeeds and after close(), events, images and frame ends are silently dropped, so
// callers need not check for a recording.
bool ofRecordWriter::open(const std::string& path, const ofRecordHeader& header, std::string& error) {
    std::string reason;
    const std::string made = ofCreateFreeFile(path, reason);
    if (!made.empty()) file_.reset(std::fopen(made.c_str(), "w"));
    if (!file_) {
        error = "cannot write the recording " + path + ": " + (made.empty() ? reason : std::strerror(errno));
        return false;
    }
    path_ = made;
    line_.clear();
    ofAppendHeader(line_, header);
    write();
    return true;
}

// Places restart at 0 when the frame number changes: three inputs in frame 12 get 0, 1 and 2, and
// the first in frame 13 gets 0.
std::uint32_t ofRecordWriter::nextPlace(std::uint64_t frame) {
    if (frame != frame_) {
        frame_ = frame;
        place_ = 0;
    }
    return place_++;
}

void ofRecordWriter::image(const ofRecordedImage& image) {
    // The file is tested first, so a path offered before open() is not marked as written and can
    // still be recorded later.
    if (!file_ || !imagesWritten_.insert(image.path).second) return;
    line_.clear();
    ofAppendImage(line_, image);
    write();
}

void ofRecordWriter::frameEnd(std::uint64_t frame) {
    if (!file_) return;
    line_.clear();
    ofAppendFrameEnd(line_, frame);
    write();
    std::fflush(file_.get());
}

void ofRecordWriter::close() {
    if (!file_) return;
    line_.clear();
    ofAppendRecordEnd(line_);
    write();
    file_.reset();
}

void ofRecordWriter::write() {
    // After a failure later lines are still tried, but failed_ keeps the log to one message.
    if (std::fwrite(line_.data(), 1, line_.size(), file_.get()) == line_.size() || failed_) return;
    failed_ = true;
    ofLogError("record") << "cannot write the recording " << path_ << ": " << std::strerror(errno);
}
