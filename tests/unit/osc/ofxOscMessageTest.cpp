#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "osc/ofxOscMessage.h"

namespace {

// One of each type: float, int32, int64, string.
ofxOscMessage mixedMessage() {
    ofxOscMessage message;
    message.setAddress("/mix");
    message.addFloatArg(2.5f);
    message.addIntArg(-7);
    message.addInt64Arg(std::int64_t{1} << 40);
    message.addStringArg("3");
    return message;
}

// The log lines a call writes; expects none, or at `level` one naming the address, or none when a line of its
// kind was written in the last second.
template <typename Call>
void expectLog(const std::string& level, Call call) {
    testing::internal::CaptureStderr();
    call();
    const std::string log = testing::internal::GetCapturedStderr();
    if (level.empty() || log.empty()) {
        EXPECT_EQ(log, "");
    } else {
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find("[" + level + "]"), std::string::npos) << log;
        EXPECT_NE(log.find("/mix"), std::string::npos) << log;
    }
}

TEST(ofxOscMessage, KeepsArgumentsInOrderWithTheirTypes) {
    const ofxOscMessage message = mixedMessage();
    EXPECT_EQ(message.getAddress(), "/mix");
    ASSERT_EQ(message.getNumArgs(), 4);
    EXPECT_EQ(message.getArgType(0), OFXOSC_TYPE_FLOAT);
    EXPECT_EQ(message.getArgType(1), OFXOSC_TYPE_INT32);
    EXPECT_EQ(message.getArgType(2), OFXOSC_TYPE_INT64);
    EXPECT_EQ(message.getArgType(3), OFXOSC_TYPE_STRING);

    ofxOscMessage cleared = message;
    cleared.clear();
    EXPECT_EQ(cleared.getAddress(), "");
    EXPECT_EQ(cleared.getNumArgs(), 0);
    EXPECT_EQ(message.getNumArgs(), 4);
}

TEST(ofxOscMessage, GetArgAsFloatConvertsIntegersAndRefusesTheRest) {
    struct Case {
        const char* name;
        int index;
        float expected;
        const char* log;
    };
    const Case cases[] = {
        {"float", 0, 2.5f, ""},
        {"int32", 1, -7.0f, "warning"},
        {"int64", 2, 1099511627776.0f, "warning"},
        {"string", 3, 0.0f, "error"},
        {"past the end", 4, 0.0f, "error"},
        {"negative index", -1, 0.0f, "error"},
    };
    const ofxOscMessage message = mixedMessage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectLog(c.log, [&] { EXPECT_EQ(message.getArgAsFloat(c.index), c.expected); });
    }
}

TEST(ofxOscMessage, GetArgAsInt32AndStringGiveOnlyTheirOwnType) {
    struct Case {
        int index;
        std::int32_t expectedInt;
        const char* intLog;
        std::string expectedString;
        const char* stringLog;
    };
    const Case cases[] = {
        {0, 0, "error", "", "error"},    // float
        {1, -7, "", "", "error"},        // int32
        {2, 0, "error", "", "error"},    // int64: no silent narrowing
        {3, 0, "error", "3", ""},        // string
        {4, 0, "error", "", "error"},    // past the end
        {-1, 0, "error", "", "error"},
    };
    const ofxOscMessage message = mixedMessage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        expectLog(c.intLog, [&] { EXPECT_EQ(message.getArgAsInt32(c.index), c.expectedInt); });
        expectLog(c.stringLog, [&] { EXPECT_EQ(message.getArgAsString(c.index), c.expectedString); });
    }
}

// A peer can make every message it sends miss an argument: the line is written once a second at most, and the
// next one counts those held back.
TEST(ofxOscMessage, ArgumentErrorsAreWrittenOnceASecondWithTheCountHeldBack) {
    const ofxOscMessage message = mixedMessage();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 1000; ++i) message.getArgAsFloat(9);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 1) << log;
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    testing::internal::CaptureStderr();
    message.getArgAsFloat(9);
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("more like it since the last)"), std::string::npos) << log;
}

}  // namespace
