#pragma once

#include "record/ofRecordFormat.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

// Writes a recording as it goes: each event numbered with its frame and its place in that frame, and each
// frame closed by its marker and flushed, so a process killed at any moment leaves a file readable up to its
// last complete frame.
class ofRecordWriter {
public:
    // Writes to `path`, or when it is taken to the first free name after it (see ofCreateFreeFile). False, with the
    // reason in `error`, when the file cannot be written.
    bool open(const std::string& path, const ofRecordHeader& header, std::string& error);
    bool isOpen() const { return file_ != nullptr; }
    // The file written to.
    const std::string& path() const { return path_; }

    // An input, control message or setup-file read handled in `frame`, after those already written for it.
    template <typename What>
    void event(std::uint64_t frame, const What& what) {
        if (!file_) return;
        line_.clear();
        ofAppendEvent(line_, frame, nextPlace(frame), what);
        write();
    }
    // Each image path once, however often the setup file names it.
    void image(const ofRecordedImage& image);
    void frameEnd(std::uint64_t frame);
    // Marks the recording complete and closes it.
    void close();

private:
    std::uint32_t nextPlace(std::uint64_t frame);
    void write();

    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
    std::string path_;
    std::string line_;  // reused for every line
    std::uint64_t frame_ = 0;
    std::uint32_t place_ = 0;
    std::set<std::string> imagesWritten_;
    bool failed_ = false;
};
