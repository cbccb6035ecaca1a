#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

namespace sharetest {

// The frame server's log lines written to standard error while `action` runs. GStreamer's own complaints,
// which some elements print there too, are not counted.
inline int loggedLines(const std::function<void()>& action, std::string* text = nullptr) {
    ::testing::internal::CaptureStderr();
    action();
    const std::string captured = ::testing::internal::GetCapturedStderr();
    if (text) *text = captured;
    std::istringstream lines(captured);
    int count = 0;
    for (std::string line; std::getline(lines, line);) count += line.find("ofxSyphonServer") != std::string::npos;
    return count;
}

}  // namespace sharetest
