#include "base/ofConsole.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <unistd.h>

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Standard output goes into a pipe for as long as it lives.
class StdoutInPipe {
public:
    StdoutInPipe() : saved_(::dup(STDOUT_FILENO)) {
        EXPECT_EQ(::pipe(ends_), 0);
        ::dup2(ends_[1], STDOUT_FILENO);
    }
    ~StdoutInPipe() {
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    StdoutInPipe(const StdoutInPipe&) = delete;
    StdoutInPipe& operator=(const StdoutInPipe&) = delete;

    int unread() const {
        int bytes = 0;
        ::ioctl(ends_[0], FIONREAD, &bytes);
        return bytes;
    }

    std::string readAll() const {
        std::string text(static_cast<std::size_t>(unread()), '\0');
        const ssize_t got = ::read(ends_[0], text.data(), text.size());
        text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return text;
    }

private:
    int saved_;
    int ends_[2] = {-1, -1};
};

// Lines written on another thread, a character or a string at a time, reach standard output whole, beside the
// frame's own, and nothing leaves before the frame ends.
TEST(ofConsole, LinesOfEveryThreadLeaveWholeAtTheFramesEnd) {
    const StdoutInPipe out;
    ofConsoleInstall();
    // The other thread's lines are cut in two by a whole line of the frame's thread, every time.
    std::mutex turn;
    std::condition_variable changed;
    int step = 0;
    const auto waitFor = [&](int wanted) {
        std::unique_lock<std::mutex> lock(turn);
        changed.wait(lock, [&] { return step == wanted; });
    };
    const auto pass = [&] {
        {
            std::lock_guard<std::mutex> lock(turn);
            ++step;
        }
        changed.notify_all();
    };
    std::thread other([&] {
        for (int i = 0; i < 200; ++i) {
            waitFor(2 * i);
            std::cout << "from a thread " << i;
            pass();
            waitFor(2 * i + 2);
            std::cout << '.' << std::endl;
        }
    });
    for (int i = 0; i < 200; ++i) {
        waitFor(2 * i + 1);
        std::cout << "frame line " << i << std::endl;
        pass();
    }
    other.join();
    EXPECT_EQ(out.unread(), 0) << "lines left before the frame's end";
    ofConsoleEndFrame();
    ofConsoleFinish();
    const std::string text = out.readAll();
    std::size_t threadLines = 0, frameLines = 0, start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
        const std::string line = text.substr(start, end - start);
        if (line.rfind("from a thread ", 0) == 0 && line.back() == '.') ++threadLines;
        else if (line.rfind("frame line ", 0) == 0) ++frameLines;
        else ADD_FAILURE() << "a mixed line: " << line;
    }
    EXPECT_EQ(threadLines, 200u);
    EXPECT_EQ(frameLines, 200u);
}

}  // namespace
