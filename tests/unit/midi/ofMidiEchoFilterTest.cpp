/*
 * Checks how the filter tells a device's echo of a control change we sent from a move made by the
 * performer. A test reports a sending with sent and then asks isEcho about incoming events. Both
 * calls take the time as an argument, so the tests choose the moments and never wait.
 */
#include "midi/ofMidiEchoFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Kind = ofMidiEvent::Kind;

ofMidiEvent controlChange(int channel, int number, int value, Kind kind = Kind::ControlChange) {
    return ofMidiEvent{kind, channel, number, value};
}

}  // namespace

TEST(ofMidiEchoFilterTest, OnlyTheSameControlChangeFromTheSameDeviceWithinASecondIsAnEcho) {
    // An arbitrary fixed moment, away from the clock's zero.
    const auto sentAt = ofMidiEchoFilter::Clock::time_point() + 100s;
    struct Case {
        const char* what;
        std::string device;
        ofMidiEvent event;
        ofMidiEchoFilter::Clock::duration after;
        bool echo;
    };
    // The limit is inclusive: exactly 1 s is still an echo, 1001 ms is not. Each refused row
    // differs from the sending in one respect.
    const std::vector<Case> cases{
        {"the echo", "ctl", controlChange(1, 20, 64), 2ms, true},
        {"a second later still", "ctl", controlChange(1, 20, 64), 1s, true},
        {"too late", "ctl", controlChange(1, 20, 64), 1001ms, false},
        {"another value", "ctl", controlChange(1, 20, 65), 2ms, false},
        {"another number", "ctl", controlChange(1, 21, 64), 2ms, false},
        {"another channel", "ctl", controlChange(2, 20, 64), 2ms, false},
        {"another device", "keys", controlChange(1, 20, 64), 2ms, false},
        {"not a control change", "ctl", controlChange(1, 20, 64, Kind::NoteOn), 2ms, false},
    };
    for (const Case& test : cases) {
        // A new filter for each case, because a recognised echo uses up its sending.
        ofMidiEchoFilter filter;
        filter.sent("ctl", 1, 20, 64, sentAt);
        EXPECT_EQ(filter.isEcho(test.device, test.event, sentAt + test.after), test.echo) << test.what;
    }
}

TEST(ofMidiEchoFilterTest, EachSendingHasOneEchoAndAMoveEndsTheWait) {
    const auto sentAt = ofMidiEchoFilter::Clock::time_point() + 100s;
    ofMidiEchoFilter filter;
    filter.sent("ctl", 1, 20, 64, sentAt);
    EXPECT_TRUE(filter.isEcho("ctl", controlChange(1, 20, 64), sentAt + 1ms));
    EXPECT_FALSE(filter.isEcho("ctl", controlChange(1, 20, 64), sentAt + 2ms)) << "played again: the performer's";

    filter.sent("ctl", 1, 20, 64, sentAt);
    // Sending the same value again adds a second expected echo, so two events are absorbed and the
    // third is not.
    filter.sent("ctl", 1, 20, 64, sentAt + 1ms);
    EXPECT_TRUE(filter.isEcho("ctl", controlChange(1, 20, 64), sentAt + 2ms));
    EXPECT_TRUE(filter.isEcho("ctl", controlChange(1, 20, 64), sentAt + 3ms)) << "sent twice, echoed twice";
    EXPECT_FALSE(filter.isEcho("ctl", controlChange(1, 20, 64), sentAt + 4ms));

    filter.sent("ctl", 1, 20, 10, sentAt);
    // A different value replaces the one waited for, so the 10 sent before no longer has an echo.
    filter.sent("ctl", 1, 20, 30, sentAt + 1ms);
    EXPECT_FALSE(filter.isEcho("ctl", controlChange(1, 20, 10), sentAt + 2ms)) << "only the last value sent";
    filter.sent("ctl", 1, 20, 30, sentAt);
    // Value 31 was never sent, so it counts as a move and cancels the wait for 30, although 30
    // arrives well within the second.
    EXPECT_FALSE(filter.isEcho("ctl", controlChange(1, 20, 31), sentAt + 1ms));
    EXPECT_FALSE(filter.isEcho("ctl", controlChange(1, 20, 30), sentAt + 2ms)) << "the knob moved in between";
}
