#include "base/ofConsoleOutput.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <future>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr std::size_t backlogLimit = 256 * 1024;

struct Ends {
    int reader = -1, writer = -1;
};

Ends openPipe() {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    return {ends[0], ends[1]};
}

Ends openSocketPair() {
    int ends[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    return {ends[0], ends[1]};
}

// Frames of lines of every length, each line saying its number and its length, so a line cut short shows.
class Frames {
public:
    std::string next() {
        std::string text;
        const int lines = std::uniform_int_distribution<int>(0, 200)(random_);
        for (int i = 0; i < lines; ++i) {
            const std::size_t length = std::uniform_int_distribution<std::size_t>(1, 300)(random_);
            text += std::to_string(sent_++) + ' ' + std::to_string(length) + ' ' + std::string(length, 'x') + '\n';
        }
        return text;
    }
    std::uint64_t sent() const { return sent_; }

private:
    std::mt19937 random_{7};
    std::uint64_t sent_ = 0;
};

// The lines read, each checked whole; returns how many.
std::uint64_t countWholeLines(const std::string& text) {
    std::istringstream lines(text);
    std::uint64_t whole = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::uint64_t number = 0;
        std::size_t length = 0;
        std::string payload;
        fields >> number >> length >> payload;
        if (payload != std::string(length, 'x')) ADD_FAILURE() << "a line cut or mixed: " << line.substr(0, 80);
        ++whole;
    }
    return whole;
}

std::string readUntilClosed(int fd) {
    std::string text;
    char chunk[65536];
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(got));
    return text;
}

// A reader that has stopped reading, on a pipe or a socket, never holds the writer: it is given what it has room
// for, the backlog stays under its limit, and the lines that do not fit are dropped whole and counted. Once it reads
// again, it gets every line that was not dropped, whole.
TEST(ofConsoleOutput, AReaderThatStoppedNeverHoldsTheWriterAndLosesOnlyCountedWholeLines) {
    const auto previousPipeAction = std::signal(SIGPIPE, SIG_IGN);
    for (const auto& [kind, open] : {std::pair{"pipe", openPipe}, std::pair{"socket", openSocketPair}}) {
        SCOPED_TRACE(kind);
        const Ends ends = open();
        ofConsoleOutput output(ends.writer, backlogLimit);
        Frames frames;
        std::uint64_t dropped = 0;
        auto writing = std::async(std::launch::async, [&] {
            for (int frame = 0; frame < 300; ++frame) {
                std::string text = frames.next();
                dropped += output.add(text);
                output.write();
                EXPECT_LE(output.waiting(), backlogLimit);
            }
        });
        if (writing.wait_for(10s) != std::future_status::ready) {
            ADD_FAILURE() << "a write waited on a reader that stopped reading";
            ::close(ends.reader);  // the write fails, and the writing ends
            writing.wait();
            ::close(ends.writer);
            continue;
        }
        EXPECT_GT(dropped, 0u) << "the reader was never behind";
        auto reading = std::async(std::launch::async, readUntilClosed, ends.reader);
        EXPECT_TRUE(output.drainFor(5s));
        ::close(ends.writer);
        EXPECT_EQ(countWholeLines(reading.get()) + dropped, frames.sent());
        ::close(ends.reader);
    }
    std::signal(SIGPIPE, previousPipeAction);
}

}  // namespace
