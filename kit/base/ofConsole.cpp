// Standard output gathered through the frame and written once a frame, by the frame's own thread.
#include "base/ofConsole.h"

#include "base/ofConsoleOutput.h"
#include "base/ofLog.h"
#include "base/ofRateLimiter.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <streambuf>
#include <string>
#include <thread>

namespace {

enum class Take { All, WholeLines };

// The room a frame's lines are gathered in, taken once; a ring brightness on a full stage writes about 100 kB.
constexpr std::size_t frameLinesRoom = 1024 * 1024;

// Gathers what std::cout is given. It keeps no put area, so that every character reaches it and it can tell whose
// it is: the frame's own thread writes straight into the gathered text; another thread's text waits in that thread's
// partial line until its newline, so lines never mix.
class GatheringBuffer : public std::streambuf {
public:
    void install(std::thread::id frameThread) {
        frameThread_ = frameThread;
        std::lock_guard<std::mutex> lock(mutex_);
        ofTakeRoomOnce(gathered_, frameLinesRoom);
    }

    // The text gathered so far, or its whole lines, moved into `out` (appended); the gathered text keeps its room.
    void takeInto(std::string& out, Take take) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::size_t end = gathered_.size();
        if (take == Take::WholeLines) {
            const std::size_t lastEnd = gathered_.rfind('\n');
            end = lastEnd == std::string::npos ? 0 : lastEnd + 1;
        }
        out.append(gathered_, 0, end);
        gathered_.erase(0, end);
    }

protected:
    int_type overflow(int_type c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        const char character = traits_type::to_char_type(c);
        append(&character, 1);
        return c;
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        append(text, static_cast<std::size_t>(count));
        return count;
    }

    // A flush (std::endl) writes nothing: the frame's end does.
    int sync() override { return 0; }

private:
    void append(const char* text, std::size_t count) {
        if (std::this_thread::get_id() == frameThread_) {
            std::lock_guard<std::mutex> lock(mutex_);
            gathered_.append(text, count);
            return;
        }
        thread_local std::string partial;
        partial.append(text, count);
        const std::size_t end = partial.rfind('\n');
        if (end == std::string::npos) return;
        std::lock_guard<std::mutex> lock(mutex_);
        gathered_.append(partial, 0, end + 1);
        partial.erase(0, end + 1);
    }

    std::thread::id frameThread_;
    std::mutex mutex_;
    std::string gathered_;
};

// Standard error's own buffer, behind one that first lets standard output's gathered lines out, so that the two
// streams keep their order on a terminal or in one log.
class OrderedErrorBuffer : public std::streambuf {
public:
    explicit OrderedErrorBuffer(std::streambuf* errors) : errors_(errors) {}

protected:
    int_type overflow(int_type c) override {
        ofConsoleFlushBeforeError();
        return c == traits_type::eof() ? traits_type::not_eof(c) : errors_->sputc(traits_type::to_char_type(c));
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        ofConsoleFlushBeforeError();
        return errors_->sputn(text, count);
    }

    int sync() override { return errors_->pubsync(); }

private:
    std::streambuf* errors_;
};

struct Console {
    GatheringBuffer buffer;
    std::streambuf* original = nullptr;
    std::optional<OrderedErrorBuffer> errors;
    std::streambuf* originalErrors = nullptr;

    // The output and what leads to it, under the lock: the frame's thread writes, and so does any thread about to
    // write to standard error.
    std::mutex outputMutex;
    std::optional<ofConsoleOutput> output;
    std::string taken;  // its room taken once, and reused from write to write
    std::uint64_t droppedLines = 0;
    ofRateLimiter dropLog{std::chrono::seconds(10)};
};

// Made at the first install, on the frame's thread, and kept to the end of the process.
Console& console() {
    static Console instance;
    return instance;
}

std::atomic<bool> installed{false};

// The reader is waited for at the last flush only, at a way out.
enum class Wait { None, Finish };

void writeGathered(Take take, Wait wait) {
    Console& it = console();
    std::uint64_t dropped = 0, droppedSoFar = 0;
    {
        std::lock_guard<std::mutex> lock(it.outputMutex);
        it.buffer.takeInto(it.taken, take);
        dropped = it.output->add(it.taken);
        droppedSoFar = it.droppedLines += dropped;
        if (wait == Wait::Finish) it.output->drainFor(std::chrono::seconds(1));
        else it.output->write();
    }
    if (dropped > 0 && it.dropLog.record(dropped) > 0) {
        ofLogWarning("console") << "standard output is not read fast enough: " << droppedSoFar
                                << " lines dropped so far";
    }
}

}  // namespace

void ofConsoleInstall() {
    if (installed) return;
    Console& it = console();
    it.buffer.install(std::this_thread::get_id());
    it.output.emplace(STDOUT_FILENO, ofConsoleBacklogLimit);
    ofTakeRoomOnce(it.taken, frameLinesRoom);
    it.original = std::cout.rdbuf(&it.buffer);
    it.originalErrors = std::cerr.rdbuf();
    it.errors.emplace(it.originalErrors);
    std::cerr.rdbuf(&*it.errors);
    installed = true;
    static const bool finishesAtExit = std::atexit(ofConsoleFinish) == 0;
    (void)finishesAtExit;
}

void ofConsoleEndFrame() {
    if (installed) writeGathered(Take::All, Wait::None);
}

// From here on std::cout writes straight through, as it did before the install, until the next install.
void ofConsoleFinish() {
    if (!installed) return;
    writeGathered(Take::All, Wait::Finish);
    installed = false;
    std::cout.rdbuf(console().original);
    std::cerr.rdbuf(console().originalErrors);
}

void ofConsoleFlushBeforeError() {
    if (installed) writeGathered(Take::WholeLines, Wait::None);
}
