// The render's progress: a bar redrawn in place on a terminal, plain lines a few seconds apart elsewhere.
#include "record/ofRenderProgress.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using namespace std::chrono_literals;

std::string readAll(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t got = 0;
    while ((got = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(got));
    return text;
}

// Feeds 100 frames at 50 a second of a fake clock: two seconds of rendering.
void render100Frames(ofRenderProgress& progress) {
    const auto start = ofRenderProgress::Clock::now();
    for (int frame = 1; frame <= 100; ++frame) progress.update(static_cast<std::uint64_t>(frame), start + frame * 20ms);
}

}  // namespace

TEST(ofRenderProgress, ElsewhereThanATerminalPrintsAPlainLineEveryFewSecondsAndTheLastOne) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        ofRenderProgress progress(400, file);
        const auto start = ofRenderProgress::Clock::now();
        for (int frame = 1; frame <= 400; ++frame) progress.update(static_cast<std::uint64_t>(frame), start + frame * 20ms);
        progress.finish();
    }
    std::rewind(file);
    const std::string text = readAll(fileno(file));
    std::fclose(file);
    // 8 s at 50 frames a second: a line at 3 s and at 6 s, and the last one.
    EXPECT_NE(text.find("rendering: frame 150 of 400, 50.0 fps, 5 s left\n"), std::string::npos) << text;
    EXPECT_NE(text.find("rendering: frame 300 of 400, 50.0 fps, 2 s left\n"), std::string::npos) << text;
    EXPECT_NE(text.find("rendering: frame 400 of 400, "), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(ofRenderProgress, OnATerminalRedrawsABarInPlaceAndEndsTheLine) {
    int terminal = -1, reader = -1;
    ASSERT_EQ(openpty(&reader, &terminal, nullptr, nullptr, nullptr), 0);
    std::FILE* out = fdopen(terminal, "w");
    ASSERT_NE(out, nullptr);
    {
        ofRenderProgress progress(200, out);
        render100Frames(progress);
        progress.finish();
    }
    std::fclose(out);
    const std::string text = readAll(reader);
    close(reader);
    EXPECT_GT(std::count(text.begin(), text.end(), '\r'), 5) << "redrawn in place";
    EXPECT_NE(text.find("\r[###############...............] frame 100 of 200  50.0 fps  2 s left"), std::string::npos)
        << text;
    EXPECT_EQ(text.back(), '\n');
}
