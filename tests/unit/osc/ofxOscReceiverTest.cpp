/*
 * Runs real receivers on loopback UDP sockets and checks what comes out of their queue, from plain
 * delivery to rebinding, shutdown under load, overflow and a listener that dies. Datagrams get in
 * through ofxOscSender, as raw bytes through sendDatagram, or straight through receiveDatagram;
 * the test's thread takes messages out again. Setting up on port 0 lets the system pick a free
 * port, so setup has to come before getPort can tell a sender where to aim. The listener works in
 * the background, so tests wait with eventually or takeMessages before they judge the queue.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "OscTestSupport.h"
#include "osc/ofxOscReceiver.h"
#include "osc/ofxOscSender.h"

namespace {

using osctest::encode;
using osctest::eventually;
using osctest::makeMessage;
using osctest::sendDatagram;
using osctest::takeMessages;

// The four arguments derive from i, so a lost, repeated or swapped message shows as an inequality
// at its index. For i = 6 they are 6, 6 << 33 = 51539607552, 1.5 and "6": the int64 no longer fits
// 32 bits, and quarters are exact in binary, so comparing floats for equality is sound.
ofxOscMessage numbered(int i) {
    ofxOscMessage message = makeMessage("/n");
    message.addIntArg(i);
    message.addInt64Arg(std::int64_t{i} << 33);
    message.addFloatArg(static_cast<float>(i) / 4);
    message.addStringArg(std::to_string(i));
    return message;
}

// Gives encoded bytes rather than an ofxOscMessage, so a test can send them without ofxOscSender.
// OSC ends a string with a zero byte and pads it to a multiple of four, so length 4 takes 8 bytes.
std::string messageWithString(const std::string& address, std::size_t length) {
    const std::string text(length, 'x');
    return encode([&](osc::OutboundPacketStream& p) {
        p << osc::BeginMessage(address.c_str()) << text.c_str() << osc::EndMessage;
    });
}

TEST(ofxOscReceiver, MessagesArriveInOrderWithTheirArguments) {
    ofxOscReceiver receiver;
    ASSERT_TRUE(receiver.setup(0));
    ASSERT_TRUE(receiver.isListening());
    ofxOscSender sender;
    ASSERT_TRUE(sender.setup("127.0.0.1", receiver.getPort()));

    // UDP drops what a full socket buffer cannot hold, so a much larger count could lose messages
    // if the listener falls behind.
    const int count = 200;
    for (int i = 0; i < count; ++i) sender.sendMessage(numbered(i));

    const std::vector<ofxOscMessage> received = takeMessages(receiver, count);
    // Must stop the test on a short result, as the loop below indexes up to count - 1.
    ASSERT_EQ(received.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) EXPECT_EQ(received[i], numbered(i)) << i;
    EXPECT_FALSE(receiver.hasWaitingMessages());
}

TEST(ofxOscReceiver, LargeDatagramsArriveWhole) {
    ofxOscReceiver receiver;
    ASSERT_TRUE(receiver.setup(0));
    // Both lengths exceed a usual 1500-byte Ethernet frame, and 60000 comes close to the 65507
    // bytes a UDP datagram can carry over IPv4. A receive buffer shorter than the datagram would
    // cut it off.
    for (const std::size_t length : {10000u, 60000u}) {
        SCOPED_TRACE(length);
        sendDatagram(receiver.getPort(), messageWithString("/big", length));
        const std::vector<ofxOscMessage> received = takeMessages(receiver, 1);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].getArgAsString(0).size(), length);
    }
}

TEST(ofxOscReceiver, KeepsListeningAfterMalformedDatagrams) {
    ofxOscReceiver receiver;
    ASSERT_TRUE(receiver.setup(0));
    const int port = receiver.getPort();
    // A blob claiming more bytes than the datagram holds made oscpack read far past it.
    sendDatagram(port, osctest::RawDatagram().padded("/a").padded(",bs").int32(0x7FFFFFF0).padded("x").bytes());
    // An empty datagram is legal in UDP: a read of zero bytes does not mean the end of a stream,
    // as it would in TCP, and must not stop the listener.
    sendDatagram(port, "");
    sendDatagram(port, "/trunc");
    sendDatagram(port, messageWithString("/after", 4));

    // That "/after" arrives shows the listener outlived the three datagrams before it; that it
    // arrives alone shows they queued nothing.
    const std::vector<ofxOscMessage> received = takeMessages(receiver, 1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].getAddress(), "/after");
    EXPECT_FALSE(receiver.hasWaitingMessages());
}

// Reduces messages to their addresses, so one comparison checks number and order together.
std::vector<std::string> addressesOf(const std::vector<ofxOscMessage>& messages) {
    std::vector<std::string> addresses;
    for (const ofxOscMessage& message : messages) addresses.push_back(message.getAddress());
    return addresses;
}

TEST(ofxOscReceiver, RebindingKeepsQueuedMessagesAndListensOnTheNewPort) {
    ofxOscReceiver receiver;
    ASSERT_TRUE(receiver.setup(0));
    sendDatagram(receiver.getPort(), messageWithString("/first", 1));
    // Waits until "/first" is in the receiver's own queue. Still in the kernel's buffer, it would
    // be lost when setup closes the old socket.
    ASSERT_TRUE(eventually([&] { return receiver.hasWaitingMessages(); }));

    ASSERT_TRUE(receiver.setup(0));
    // The port is asked for again, since a second setup(0) may be given a different one.
    sendDatagram(receiver.getPort(), messageWithString("/second", 1));
    EXPECT_EQ(addressesOf(takeMessages(receiver, 2)), (std::vector<std::string>{"/first", "/second"}));

    // The same port again: the old socket must be closed before the new bind.
    const int samePort = receiver.getPort();
    sendDatagram(samePort, messageWithString("/third", 1));
    ASSERT_TRUE(eventually([&] { return receiver.hasWaitingMessages(); }));
    ASSERT_TRUE(receiver.setup(samePort));
    EXPECT_EQ(receiver.getPort(), samePort);
    sendDatagram(samePort, messageWithString("/fourth", 1));
    EXPECT_EQ(addressesOf(takeMessages(receiver, 2)), (std::vector<std::string>{"/third", "/fourth"}));
}

TEST(ofxOscReceiver, SetupFailsOnAPortAlreadyTakenOrOutOfRange) {
    ofxOscReceiver first;
    ASSERT_TRUE(first.setup(0));
    const int taken = first.getPort();

    struct Case {
        int port;
        std::string reason;
    };
    // Ports end at 65535, so -1 and 65536 lie just outside the range on either side. Port 0 is no
    // failure here: it asks for a free port.
    const Case cases[] = {{taken, "Address already in use"}, {-1, "port out of range"}, {65536, "port out of range"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        ofxOscReceiver second;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(second.setup(c.port));
        const std::string log = testing::internal::GetCapturedStderr();
        // Compares the whole log, so a second line would fail too. For port 65536 it reads "cannot
        // listen on UDP port 65536: port out of range" after the prefix.
        EXPECT_EQ(log, "[error] ofxOscReceiver: cannot listen on UDP port " + std::to_string(c.port) + ": " + c.reason +
                           "\n");
        EXPECT_FALSE(second.isListening());
        EXPECT_EQ(second.getPort(), 0);
    }

    // The refused attempts must leave the first receiver working and still the owner of its port.
    sendDatagram(taken, messageWithString("/still", 1));
    EXPECT_EQ(takeMessages(first, 1).size(), 1u);
}

TEST(ofxOscReceiver, FailedSetupStopsTheEarlierListener) {
    ofxOscReceiver holder;
    ASSERT_TRUE(holder.setup(0));
    ofxOscReceiver receiver;
    ASSERT_TRUE(receiver.setup(0));
    const int earlierPort = receiver.getPort();

    // Captured just to keep the expected error out of the test output.
    testing::internal::CaptureStderr();
    // The port is held by another receiver, which makes this setup fail.
    EXPECT_FALSE(receiver.setup(holder.getPort()));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(receiver.isListening());

    // The earlier port is free again: it can be bound anew.
    ofxOscReceiver successor;
    EXPECT_TRUE(successor.setup(earlierPort));
}

TEST(ofxOscReceiver, StopsPromptlyWhetherIdleOrNeverSetUp) {
    { ofxOscReceiver neverSetUp; }
    {
        // No datagram is sent, so the destructor itself has to end the listener's wait; otherwise
        // the test would hang at the closing brace.
        ofxOscReceiver idle;
        ASSERT_TRUE(idle.setup(0));
    }
    // Destroyed right after setup: the stop may come before the listener first waits.
    for (int i = 0; i < 50; ++i) {
        ofxOscReceiver shortLived;
        ASSERT_TRUE(shortLived.setup(0));
    }
}

// Two threads sending "/flood" to a port as fast as they can, until destroyed.
class Flood {
public:
    explicit Flood(int port) : flooders_{std::thread(&Flood::send, this, port), std::thread(&Flood::send, this, port)} {}
    // The flag must be cleared before the joins, or the sending loops would not end. The joins are
    // needed because destroying a std::thread that is still joinable terminates the program.
    ~Flood() {
        flooding_ = false;
        for (std::thread& flooder : flooders_) flooder.join();
    }

private:
    // Runs on both threads, each with its own socket. The result of sendTo is ignored, so sending
    // goes on even while the port is briefly unbound during a rebind.
    void send(int port) {
        ofxOscUdpSocket socket;
        std::string error;
        const std::string datagram = messageWithString("/flood", 1);
        if (!socket.open(error)) return;
        while (flooding_) socket.sendTo(datagram.data(), datagram.size(), osctest::loopback(port));
    }

    // Declared before flooders_ because members are initialised in that order: the threads read
    // the flag as soon as they start.
    std::atomic<bool> flooding_{true};
    std::thread flooders_[2];
};

// How many messages at `address` were waiting; the others are taken too.
std::size_t drainCounting(ofxOscReceiver& receiver, const std::string& address) {
    // The comparison adds 1 or 0. With "/flood", "/handed", "/flood" queued, asking for "/handed"
    // gives 1.
    std::size_t count = 0;
    ofxOscMessage message;
    while (receiver.getNextMessage(message)) count += message.getAddress() == address;
    return count;
}

TEST(ofxOscReceiver, StopsWhileDatagramsKeepComing) {
    // The optional lets the receiver be destroyed while the flood is still running. As plain
    // locals, the flood, declared later, would be destroyed first and the sending would have
    // stopped.
    std::optional<ofxOscReceiver> receiver(std::in_place);
    ASSERT_TRUE(receiver->setup(0));
    Flood flood(receiver->getPort());
    EXPECT_TRUE(eventually([&] { return receiver->hasWaitingMessages(); }));
    receiver.reset();
}

TEST(ofxOscReceiver, RebindsTheSamePortWhileDatagramsKeepComing) {
    ofxOscReceiver receiver;
    ASSERT_TRUE(receiver.setup(0));
    const int port = receiver.getPort();
    Flood flood(port);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(eventually([&] { return drainCounting(receiver, "/flood") > 0; }));
        ASSERT_TRUE(receiver.setup(port));
    }
    // Takes what was queued before the last rebind, so that a message waiting afterwards comes
    // from the new listener.
    drainCounting(receiver, "/flood");
    EXPECT_TRUE(eventually([&] { return receiver.hasWaitingMessages(); }));
}

TEST(ofxOscReceiver, DatagramsHandedInAreQueuedAlongsideTheListenersOwn) {
    ofxOscReceiver receiver;
    ASSERT_TRUE(receiver.setup(0));
    Flood flood(receiver.getPort());
    const std::string handedIn = messageWithString("/handed", 1);
    std::size_t queued = 0;
    for (int i = 0; i < 200; ++i) {
        // Runs on this thread while the listener queues flood messages from its own, so two
        // writers share the queue. One lost message would leave the total below 200.
        receiver.receiveDatagram(handedIn.data(), handedIn.size());
        // Cannot be decoded, and must not count as dropped either: that count is checked to be 0
        // below.
        receiver.receiveDatagram("/trunc", 6);
        // Emptying the queue in each round also keeps it from filling up, which would drop
        // messages and spoil both checks below.
        queued += drainCounting(receiver, "/handed");
    }
    EXPECT_EQ(queued, 200u);
    EXPECT_EQ(receiver.getDroppedCount(), 0u);
}

TEST(ofxOscReceiver, DropsTheNewestWhenTheQueueIsFull) {
    ofxOscReceiver receiver(3);
    ASSERT_TRUE(receiver.setup(0));
    // One bundle puts five messages into a single datagram, so they reach the queue together and
    // in a known order. With room for three, "/0" to "/2" stay and "/3" and "/4" are dropped.
    sendDatagram(receiver.getPort(), encode([](osc::OutboundPacketStream& p) {
                     p << osc::BeginBundleImmediate;
                     for (const char* address : {"/0", "/1", "/2", "/3", "/4"}) {
                         p << osc::BeginMessage(address) << osc::EndMessage;
                     }
                     p << osc::EndBundle;
                 }));
    // Waits for the drops rather than for the first message: they come last, so by then the whole
    // bundle has been handled.
    ASSERT_TRUE(eventually([&] { return receiver.getDroppedCount() == 2; }));

    ofxOscMessage message;
    for (const char* address : {"/0", "/1", "/2"}) {
        // Uses the pointer form of getNextMessage; drainCounting uses the reference form.
        ASSERT_TRUE(receiver.getNextMessage(&message));
        EXPECT_EQ(message.getAddress(), address);
    }
    EXPECT_FALSE(receiver.getNextMessage(&message));

    // Drained, the queue takes messages again.
    sendDatagram(receiver.getPort(), messageWithString("/again", 1));
    const std::vector<ofxOscMessage> received = takeMessages(receiver, 1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].getAddress(), "/again");
    // The count is a running total: draining the queue does not reset it.
    EXPECT_EQ(receiver.getDroppedCount(), 2u);
}

}  // namespace

// The descriptor of the UDP socket bound to `port` in this process, or -1.
static int socketBoundTo(int port) {
    // Linux lists the open descriptors of the process here, each entry named by its number. Files,
    // pipes and the directory being read appear too, but getsockname fails on them and they are
    // passed over.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sin_family == AF_INET &&
            ntohs(address.sin_port) == port) {
            return fd;
        }
    }
    return -1;
}

TEST(ofxOscReceiver, AListenerEndedByAnErrorReportsItAndSetupListensAgain) {
    ofxOscReceiver receiver;
    ASSERT_TRUE(receiver.setup(0));
    const int port = receiver.getPort();
    const int fd = socketBoundTo(port);
    ASSERT_GE(fd, 0);
    // The wake-up datagram goes through a socket opened before the listener's is closed, so that no new socket
    // takes the closed descriptor's number while the listener still polls it.
    const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(sender, 0);
    // Starts before the close, since the listener may log as soon as it notices the error.
    testing::internal::CaptureStderr();
    ::close(fd);
    const std::string wake = messageWithString("/wake", 1);
    const sockaddr_in target = osctest::loopback(port);
    ::sendto(sender, wake.data(), wake.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    // Kept in a variable and asserted further down, so that a failure leaves neither stderr
    // captured nor the sending socket open.
    const bool ended = eventually([&] { return !receiver.isListening(); });
    const std::string log = testing::internal::GetCapturedStderr();
    ::close(sender);
    ASSERT_TRUE(ended) << "a listener that has ended is not listening";
    EXPECT_NE(log.find("stopped listening on UDP port " + std::to_string(port)), std::string::npos) << log;

    // The same port again, which shows that the ended listener left nothing behind that blocks a
    // new one.
    ASSERT_TRUE(receiver.setup(port));
    EXPECT_TRUE(receiver.isListening());
    sendDatagram(port, messageWithString("/again", 1));
    EXPECT_EQ(addressesOf(takeMessages(receiver, 1)), (std::vector<std::string>{"/again"}));
}
