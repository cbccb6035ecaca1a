// The render's progress line.
#include "record/ofRenderProgress.h"

#include <unistd.h>

#include <algorithm>
#include <string>

namespace {

// Reports how far a render has come, as a bar redrawn in place on a terminal or as separate lines
// elsewhere. update() stores the count and prints only when the interval for that kind of output
// has passed, and finish() prints the last count if it was held back. Rate and time left are
// averages since construction.
constexpr auto plainInterval = std::chrono::seconds(3);
constexpr auto barInterval = std::chrono::milliseconds(100);
constexpr int barWidth = 30;

}  // namespace

ofRenderProgress::ofRenderProgress(std::uint64_t totalFrames, std::FILE* out)
    : total_(totalFrames), out_(out), terminal_(isatty(fileno(out)) == 1), start_(Clock::now()), lastPrint_(start_) {}

void ofRenderProgress::update(std::uint64_t done, Clock::time_point now) {
    done_ = done;
    printedSinceUpdate_ = false;
    // lastPrint_ starts at the construction time, so the first line also waits a full interval.
    if (now - lastPrint_ < (terminal_ ? barInterval : plainInterval)) return;
    print(done, now);
}

void ofRenderProgress::finish() {
    if (!printedSinceUpdate_) print(done_, Clock::now());
    if (terminal_) std::fputc('\n', out_);
    std::fflush(out_);
}

void ofRenderProgress::print(std::uint64_t done, Clock::time_point now) {
    lastPrint_ = now;
    printedSinceUpdate_ = true;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double fps = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    // With 150 of 600 frames done in 5 s, fps is 30 and the 450 remaining take 15 s. The min keeps
    // the unsigned subtraction from wrapping when done exceeds the total.
    const double left = fps > 0 ? static_cast<double>(total_ - std::min(done, total_)) / fps : 0.0;
    if (!terminal_) {
        std::fprintf(out_, "rendering: frame %llu of %llu, %.1f fps, %.0f s left\n",
                     static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_), fps, left);
        std::fflush(out_);
        return;
    }
    // Multiplying before dividing keeps the fraction: 30 * 150 / 600 gives 7 filled cells. A total
    // of 0 shows a full bar instead of dividing by zero.
    const int filled = total_ > 0 ? static_cast<int>(barWidth * std::min(done, total_) / total_) : barWidth;
    const std::string bar = std::string(filled, '#') + std::string(barWidth - filled, '.');
    std::fprintf(out_, "\r[%s] frame %llu of %llu  %.1f fps  %.0f s left ", bar.c_str(),
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_), fps, left);
    std::fflush(out_);
}
