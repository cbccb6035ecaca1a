/*
 * Sends through ofxOscSender to a real loopback socket and checks the datagrams and log lines that
 * result. The fixture binds the listener first, tests aim their senders at its port, and
 * nextMessages reads one datagram back and decodes it. To show that something was not sent,
 * expectNothingSentBefore sends a marker and requires it to be the next arrival.
 */
#include <gtest/gtest.h>

#include <osc/OscReceivedElements.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "OscTestSupport.h"
#include "osc/ofxOscDecode.h"
#include "osc/ofxOscSender.h"

namespace {

using osctest::makeMessage;
using osctest::receiveDatagram;

// GoogleTest builds a new fixture for each test, so each gets its own listener and finds no
// datagrams left over from another.
class ofxOscSenderTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(listener.bind(0, error)) << error;
        port = listener.localPort();
    }

    // What arrived next on the listener, decoded.
    std::vector<ofxOscMessage> nextMessages() {
        // Stays empty when no datagram came, so callers check the size before they index.
        std::vector<ofxOscMessage> messages;
        const std::optional<std::string> datagram = receiveDatagram(listener);
        std::string error;
        if (datagram) {
            EXPECT_TRUE(ofxOscDecodeDatagram(datagram->data(), datagram->size(), messages, error)) << error;
        }
        return messages;
    }

    // Sends a marker from a good sender; it must be the next thing to arrive, showing that
    // nothing was sent before it.
    void expectNothingSentBefore() {
        // A stray datagram sent earlier would be ahead of the marker in the listener's queue and
        // be read in its place. A failed ASSERT leaves this helper, not the test that called it.
        ofxOscSender good;
        ASSERT_TRUE(good.setup("127.0.0.1", port));
        good.sendMessage(makeMessage("/marker"));
        const std::vector<ofxOscMessage> messages = nextMessages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].getAddress(), "/marker");
    }

    ofxOscUdpSocket listener;
    int port = 0;
};

TEST_F(ofxOscSenderTest, SendsOneMessageInABundleWithTheImmediateTimeTag) {
    ofxOscMessage message = makeMessage("/sent");
    message.addIntArg(-3);
    message.addInt64Arg(std::int64_t{1} << 50);
    message.addFloatArg(0.5f);
    message.addStringArg("words");

    // The first host is a literal address, the second has to be resolved by name.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        ofxOscSender setUp;
        ASSERT_TRUE(setUp.setup(host, port));
        // Sending goes through the moved-to object, so the move has to carry over the destination
        // and leave the new sender ready.
        ofxOscSender sender(std::move(setUp));
        EXPECT_TRUE(sender.isReady());
        sender.sendMessage(message);

        const std::optional<std::string> datagram = receiveDatagram(listener);
        ASSERT_TRUE(datagram);
        const osc::ReceivedPacket packet(datagram->data(), datagram->size());
        ASSERT_TRUE(packet.IsBundle());
        const osc::ReceivedBundle bundle(packet);
        // OSC reserves the time tag 1 for "immediately".
        EXPECT_EQ(bundle.TimeTag(), 1u);
        EXPECT_EQ(bundle.ElementCount(), 1u);

        std::vector<ofxOscMessage> decoded;
        std::string error;
        ASSERT_TRUE(ofxOscDecodeDatagram(datagram->data(), datagram->size(), decoded, error)) << error;
        ASSERT_EQ(decoded.size(), 1u);
        EXPECT_EQ(decoded[0], message);
    }
}

TEST_F(ofxOscSenderTest, RefusesBadDestinationsAndThenSendsNothing) {
    struct Case {
        std::string host;
        int port;
        std::string reason;
    };
    // The first case has no reason text because the resolver's wording differs between systems; an
    // empty reason lets the prefix comparison below accept whatever follows.
    const Case cases[] = {
        {"no-such-host.invalid", port, ""},
        {"", port, "empty host name"},
        {"127.0.0.1", -1, "port out of range"},
        {"127.0.0.1", 65536, "port out of range"},
        {"127.0.0.1", 0, "port out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.host + "' port " + std::to_string(c.port));
        ofxOscSender sender;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(sender.setup(c.host, c.port));
        const std::string log = testing::internal::GetCapturedStderr();
        // Finding the text at position 0 with rfind is a test for "starts with".
        EXPECT_EQ(log.rfind("[error] ofxOscSender: cannot send to host '" + c.host + "' port " +
                                std::to_string(c.port) + ": " + c.reason,
                            0),
                  0u)
            << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_FALSE(sender.isReady());

        sender.sendMessage(makeMessage("/must-not-arrive"));
        expectNothingSentBefore();
    }
}

TEST_F(ofxOscSenderTest, AFailedSetupForgetsTheEarlierDestination) {
    ofxOscSender sender;
    ASSERT_TRUE(sender.setup("127.0.0.1", port));
    testing::internal::CaptureStderr();
    // The port is still good and the empty host alone is refused, yet the earlier destination must
    // not be kept.
    EXPECT_FALSE(sender.setup("", port));
    testing::internal::GetCapturedStderr();

    sender.sendMessage(makeMessage("/must-not-arrive"));
    expectNothingSentBefore();
}

TEST_F(ofxOscSenderTest, DropsAMessageTooBigForTheBuffer) {
    ofxOscSender sender;
    ASSERT_TRUE(sender.setup("127.0.0.1", port));
    ofxOscMessage big = makeMessage("/big");
    // A UDP datagram over IPv4 can carry up to 65507 bytes, so 20000 are turned down by the
    // sender's own buffer and not by the network.
    big.addStringArg(std::string(20000, 'x'));

    testing::internal::CaptureStderr();
    sender.sendMessage(big);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("[error] ofxOscSender: /big"), std::string::npos) << log;

    expectNothingSentBefore();
}

// The limited broadcast address is refused by the kernel to a socket not set up to broadcast: every send fails.
TEST_F(ofxOscSenderTest, FailedSendsAreCountedAndReportedAtMostOnceASecond) {
    ofxOscSender sender;
    ASSERT_TRUE(sender.setup("255.255.255.255", port));
    testing::internal::CaptureStderr();
    // The first failure is logged at once, hence "1 message lost". The other 499 are held back,
    // provided the loop ends within the same second.
    for (int i = 0; i < 500; ++i) sender.sendMessage(makeMessage("/lost"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("[warning] ofxOscSender: cannot send to 255.255.255.255 port " + std::to_string(port) +
                       ": Permission denied (1 message lost)"),
              std::string::npos)
        << log;
}

}  // namespace
