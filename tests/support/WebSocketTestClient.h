#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

// A bare WebSocket client over a blocking loopback socket, for benchmarks: the upgrade, then masked binary
// frames out; what comes back is read and thrown away by whoever drains fd().
class WebSocketTestClient {
public:
    WebSocketTestClient(int port, const std::string& key) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        const int noDelay = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        const std::string request = "GET /ws?key=" + key + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
        if (::write(fd_, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return;
        std::string head;
        char c = 0;
        while (head.find("\r\n\r\n") == std::string::npos && ::read(fd_, &c, 1) == 1) head += c;
        open_ = head.rfind("HTTP/1.1 101", 0) == 0;
    }
    ~WebSocketTestClient() { ::close(fd_); }
    WebSocketTestClient(const WebSocketTestClient&) = delete;
    WebSocketTestClient& operator=(const WebSocketTestClient&) = delete;

    bool open() const { return open_; }
    int fd() const { return fd_; }

    // One masked binary frame (a zero mask: the payload goes as is) of fewer than 126 bytes.
    bool sendBinary(const std::vector<char>& payload) {
        frame_.assign({static_cast<char>(0x82), static_cast<char>(0x80 | payload.size()), 0, 0, 0, 0});
        frame_.insert(frame_.end(), payload.begin(), payload.end());
        return ::write(fd_, frame_.data(), frame_.size()) == static_cast<ssize_t>(frame_.size());
    }

private:
    int fd_ = -1;
    bool open_ = false;
    std::vector<char> frame_;
};
