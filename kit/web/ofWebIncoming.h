#pragma once

#include <cstddef>
#include <cstdint>

// Follows what a client sends on one connection, as the bytes are read: the request's head up to its empty line,
// then the WebSocket frames after it. Each message's size is added up from its frames' headers as they come, so
// a message announced larger than the largest is caught before its bytes are taken in, however it is fragmented.
class ofWebIncoming {
public:
    explicit ofWebIncoming(std::size_t largestMessage) : largestMessage_(largestMessage) {}

    // Follows the next bytes read; false once a message has gone past the largest, and from then on.
    bool take(const std::uint8_t* bytes, std::size_t size);
    // Whether the request's head has come whole.
    bool headFinished() const { return state_ != State::Head; }

private:
    enum class State { Head, FrameHeader, Payload, Over };

    void takeHeadByte(std::uint8_t byte);
    void takeFrameHeaderByte(std::uint8_t byte);
    std::size_t frameHeaderSize() const;
    void startFrame();

    const std::size_t largestMessage_;
    State state_ = State::Head;
    bool atLineStart_ = false;
    std::uint8_t frameHeader_[14] = {};
    std::size_t frameHeaderRead_ = 0;
    std::uint64_t payloadLeft_ = 0;
    // The payload of the data frames of the message under way, announced so far.
    std::uint64_t messageSize_ = 0;
};
