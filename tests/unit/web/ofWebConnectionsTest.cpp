// The surface's connections against a real server on loopback: how many may wait, and for how long.
#include "base/ofLog.h"
#include "osc/ofxOscReceiver.h"
#include "web/ofWebControlServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

// The server is given this key and the requests for the page repeat it.
const char* const testKey = "0123456789abcdef";
constexpr std::size_t mostWaiting = 8;

// A client's TCP connection to the server, which sends nothing unless told to.
class Connection {
public:
    // Connects at once and records the result. On TCP a connect can succeed before the server's
    // code has accepted the connection, so being connected does not yet mean being served.
    explicit Connection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Connection() { ::close(fd_); }
    // Each object owns its descriptor; a copy would close the same one twice.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool connected() const { return connected_; }

    // Whether the server ends the connection within `wait`; what it sends on the way is read and dropped.
    bool closedWithin(std::chrono::milliseconds wait) {
        // The remaining time is worked out from a fixed deadline, so data arriving in small pieces
        // cannot stretch the wait.
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (auto left = wait; left.count() > 0;
             left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())) {
            pollfd ready{fd_, POLLIN, 0};
            // Anything but 1 is a timeout or an error, and both count as not closed.
            if (::poll(&ready, 1, static_cast<int>(left.count())) != 1) return false;
            char bytes[4096];
            // Zero is an orderly end and a negative result a broken connection; either way the
            // server has ended it.
            if (::recv(fd_, bytes, sizeof bytes, 0) <= 0) return true;
        }
        return false;
    }

    // The status line of the answer to a GET of `path`.
    std::string get(const std::string& path) {
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        // MSG_NOSIGNAL turns writing to a closed connection into an error, where a SIGPIPE would
        // end the whole test program.
        if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return "";
        // A single read is enough for the short status line. A failed read gives an empty text,
        // which no expected status equals.
        char head[64] = {};
        const ssize_t got = ::recv(fd_, head, sizeof head - 1, 0);
        const std::string text(head, got > 0 ? static_cast<std::size_t>(got) : 0);
        return text.substr(0, text.find("\r\n"));
    }

private:
    int fd_;
    bool connected_ = false;
};

class ofWebConnectionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This switch is global, so TearDown turns it back on for the tests that follow.
        ofSetLogWarningsEnabled(false);
        ofWebSurfaceSettings settings;
        settings.enabled = true;
        // Port 0 lets the system choose a free one, and port() then gives the real number to
        // connect to.
        settings.port = 0;
        settings.key = testKey;
        settings.httpTimeout = std::chrono::seconds(1);
        settings.mostHttpConnections = mostWaiting;
        ASSERT_TRUE(server_.start(settings, receiver_));
    }
    void TearDown() override { ofSetLogWarningsEnabled(true); }

    int port() const { return server_.port(); }

    // Declared before the server that is started with it, so it is destroyed after the server.
    ofxOscReceiver receiver_;
    ofWebControlServer server_;
};

TEST_F(ofWebConnectionsTest, OneConnectionPastTheCapIsClosedAndTheOthersAreStillServed) {
    // Held by pointer because a Connection can be neither copied nor moved.
    std::vector<std::unique_ptr<Connection>> waiting;
    for (std::size_t i = 0; i < mostWaiting; ++i) {
        waiting.push_back(std::make_unique<Connection>(port()));
        ASSERT_TRUE(waiting.back()->connected());
    }
    Connection oneTooMany(port());
    // Half a second is shorter than the one-second timeout, so a close seen here comes from the
    // cap and not from waiting too long.
    EXPECT_TRUE(oneTooMany.closedWithin(std::chrono::milliseconds(500)));
    EXPECT_EQ(waiting.front()->get(std::string("/?key=") + testKey), "HTTP/1.1 200 OK");
    // Ending the clients' side must free their places, or the later connection would be refused
    // like the ninth.
    waiting.clear();
    Connection later(port());
    EXPECT_EQ(later.get(std::string("/?key=") + testKey), "HTTP/1.1 200 OK");
}

TEST_F(ofWebConnectionsTest, AConnectionThatSaysNothingIsClosedAfterTheTimeout) {
    Connection idle(port());
    ASSERT_TRUE(idle.connected());
    // The first wait ends well before the one-second timeout, so the connection must still be
    // open; the second reaches well past it.
    EXPECT_FALSE(idle.closedWithin(std::chrono::milliseconds(300)));
    EXPECT_TRUE(idle.closedWithin(std::chrono::seconds(3)));
}

TEST_F(ofWebConnectionsTest, AnAnsweredRequestEndsItsConnection) {
    Connection client(port());
    EXPECT_EQ(client.get("/surface.css"), "HTTP/1.1 200 OK");
    // The close must come before the one-second timeout could cause it, so it has to follow from
    // the answer itself. The stylesheet is requested without the key.
    EXPECT_TRUE(client.closedWithin(std::chrono::milliseconds(500)));
}

}  // namespace
