// Standard output gathered through the frame and written once a frame by a thread of its own.
#include "base/ofConsole.h"

#include "base/ofLog.h"
#include "base/ofRateLimiter.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <streambuf>
#include <string>
#include <thread>

namespace {

// Gathers what std::cout is given. It keeps no put area, so that every character reaches it and it can tell whose
// it is: the frame's own thread writes straight into the gathered text; another thread's text waits in that thread's
// partial line until its newline, so lines never mix.
class GatheringBuffer : public std::streambuf {
public:
    GatheringBuffer() : frameThread_(std::this_thread::get_id()) {}

    // The text gathered so far, moved into `out` (appended).
    void takeInto(std::string& out) {
        std::lock_guard<std::mutex> lock(mutex_);
        out.append(gathered_);
        gathered_.clear();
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

    const std::thread::id frameThread_;
    std::mutex mutex_;
    std::string gathered_;
};

// Writes what it is handed to standard output, one write a batch, on its own thread.
class ConsoleWriter {
public:
    ConsoleWriter() : thread_([this] { run(); }) {}
    ~ConsoleWriter() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    ConsoleWriter(const ConsoleWriter&) = delete;
    ConsoleWriter& operator=(const ConsoleWriter&) = delete;

    void hand(std::string& text) {
        if (text.empty()) return;
        std::unique_lock<std::mutex> lock(mutex_);
        if (waiting_.size() + text.size() > ofConsoleBacklogLimit) {
            dropped_ += text.size();
            const std::uint64_t dropped = dropped_;
            lock.unlock();
            text.clear();
            if (dropLog_.record()) {
                ofLogWarning("console") << "standard output is not read fast enough: " << dropped
                                        << " bytes of lines dropped so far";
            }
            return;
        }
        waiting_.append(text);
        text.clear();
        lock.unlock();
        changed_.notify_all();
    }

    // Waits until everything handed so far is written.
    void drain() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return waiting_.empty() && !writing_; });
    }

    // The same, for `most` at the longest: a reader that has stopped reading holds nobody for long.
    void drainFor(std::chrono::milliseconds most) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, most, [this] { return waiting_.empty() && !writing_; });
    }

    std::atomic<std::uint64_t> writes_{0};

private:
    void run() {
        std::string writing;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return !waiting_.empty() || stopping_; });
            if (waiting_.empty()) return;
            writing.swap(waiting_);
            writing_ = true;
            lock.unlock();
            writeAll(writing);
            writing.clear();
            lock.lock();
            writing_ = false;
            changed_.notify_all();
        }
    }

    void writeAll(const std::string& text) {
        ++writes_;
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t wrote = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) return;  // no reader left: nothing to tell it
            done += static_cast<std::size_t>(wrote);
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::string waiting_;
    std::uint64_t dropped_ = 0;
    bool writing_ = false, stopping_ = false;
    ofRateLimiter dropLog_{std::chrono::seconds(10)};
    std::thread thread_;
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
    ConsoleWriter writer;
    std::streambuf* original = nullptr;
    std::string frame;
    std::optional<OrderedErrorBuffer> errors;
    std::streambuf* originalErrors = nullptr;
};

// Made at the first install, on the frame's thread, and kept to the end of the process.
Console& console() {
    static Console instance;
    return instance;
}

bool installed = false;

}  // namespace

void ofConsoleInstall() {
    if (installed) return;
    Console& it = console();
    it.original = std::cout.rdbuf(&it.buffer);
    it.originalErrors = std::cerr.rdbuf();
    it.errors.emplace(it.originalErrors);
    std::cerr.rdbuf(&*it.errors);
    installed = true;
    static const bool finishesAtExit = std::atexit(ofConsoleFinish) == 0;
    (void)finishesAtExit;
}

void ofConsoleEndFrame() {
    if (!installed) return;
    Console& it = console();
    it.buffer.takeInto(it.frame);
    it.writer.hand(it.frame);
}

// From here on std::cout writes straight through, as it did before the install, until the next install.
void ofConsoleFinish() {
    if (!installed) return;
    ofConsoleEndFrame();
    installed = false;
    console().writer.drain();
    std::cout.rdbuf(console().original);
    std::cerr.rdbuf(console().originalErrors);
}

void ofConsoleFlushBeforeError() {
    if (!installed) return;
    Console& it = console();
    std::string gathered;
    it.buffer.takeInto(gathered);
    it.writer.hand(gathered);
    it.writer.drainFor(std::chrono::milliseconds(100));
}

std::uint64_t ofConsoleWrites() { return installed ? console().writer.writes_.load() : 0; }
