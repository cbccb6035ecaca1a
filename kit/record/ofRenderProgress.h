#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

// Progress of a long render on standard error: frame i of N, frames per second and the time left; a bar
// redrawn in place on a terminal, otherwise a plain line every few seconds and one at the end.
class ofRenderProgress {
public:
    using Clock = std::chrono::steady_clock;

    explicit ofRenderProgress(std::uint64_t totalFrames, std::FILE* out = stderr);
    // `done` frames of the total are rendered, at `now`.
    void update(std::uint64_t done, Clock::time_point now = Clock::now());
    // The last line, wherever the render stopped.
    void finish();

private:
    void print(std::uint64_t done, Clock::time_point now);

    std::uint64_t total_;
    std::FILE* out_;
    bool terminal_;
    Clock::time_point start_, lastPrint_;
    std::uint64_t done_ = 0;
    bool printedSinceUpdate_ = false;
};
