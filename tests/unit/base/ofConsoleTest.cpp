#include "base/ofConsole.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Lines written on another thread, a character or a string at a time, reach standard output whole, beside the
// frame's own, and nothing leaves before the frame ends.
TEST(ofConsole, LinesOfEveryThreadLeaveWholeAtTheFramesEnd) {
    ::testing::internal::CaptureStdout();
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
    const std::uint64_t writesBefore = ofConsoleWrites();
    ofConsoleEndFrame();
    ofConsoleFinish();
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::size_t threadLines = 0, frameLines = 0, start = 0;
    for (std::size_t end = out.find('\n'); end != std::string::npos; start = end + 1, end = out.find('\n', start)) {
        const std::string line = out.substr(start, end - start);
        if (line.rfind("from a thread ", 0) == 0 && line.back() == '.') ++threadLines;
        else if (line.rfind("frame line ", 0) == 0) ++frameLines;
        else ADD_FAILURE() << "a mixed line: " << line;
    }
    EXPECT_EQ(threadLines, 200u);
    EXPECT_EQ(frameLines, 200u);
    EXPECT_EQ(writesBefore, 0u) << "lines left before the frame's end";
}

}  // namespace
