// A connection's incoming bytes: the request's head, then each WebSocket message's size from its frames' headers.
#include "web/ofWebIncoming.h"

#include <algorithm>

namespace {

constexpr std::uint8_t finalFrame = 0x80;
constexpr std::uint8_t opcodeBits = 0x0F;
constexpr std::uint8_t firstControlOpcode = 0x8;
constexpr std::uint8_t maskedBit = 0x80;
constexpr std::uint8_t lengthBits = 0x7F;
constexpr std::uint8_t length16 = 126;
constexpr std::uint8_t length64 = 127;

}  // namespace

bool ofWebIncoming::take(const std::uint8_t* bytes, std::size_t size) {
    for (std::size_t at = 0; at < size && state_ != State::Over;) {
        if (state_ == State::Payload) {
            const std::uint64_t skipped = std::min<std::uint64_t>(payloadLeft_, size - at);
            payloadLeft_ -= skipped;
            at += static_cast<std::size_t>(skipped);
            if (payloadLeft_ == 0) state_ = State::FrameHeader;
        } else if (state_ == State::Head) {
            takeHeadByte(bytes[at++]);
        } else {
            takeFrameHeaderByte(bytes[at++]);
        }
    }
    return state_ != State::Over;
}

// The head ends at its first empty line, "\r\n" or a bare "\n".
void ofWebIncoming::takeHeadByte(std::uint8_t byte) {
    if (byte == '\n') {
        if (atLineStart_) state_ = State::FrameHeader;
        atLineStart_ = true;
    } else if (byte != '\r') {
        atLineStart_ = false;
    }
}

void ofWebIncoming::takeFrameHeaderByte(std::uint8_t byte) {
    frameHeader_[frameHeaderRead_++] = byte;
    if (frameHeaderRead_ >= 2 && frameHeaderRead_ == frameHeaderSize()) startFrame();
}

// Two bytes, then 2 or 8 of an extended length, then 4 of the mask when the frame is masked.
std::size_t ofWebIncoming::frameHeaderSize() const {
    const std::uint8_t length = frameHeader_[1] & lengthBits;
    const std::size_t extended = length == length16 ? 2 : length == length64 ? 8 : 0;
    return 2 + extended + ((frameHeader_[1] & maskedBit) ? 4 : 0);
}

void ofWebIncoming::startFrame() {
    std::uint64_t length = frameHeader_[1] & lengthBits;
    if (length >= length16) {
        const std::size_t extended = length == length16 ? 2 : 8;
        length = 0;
        for (std::size_t i = 0; i < extended; ++i) length = (length << 8) | frameHeader_[2 + i];
    }
    frameHeaderRead_ = 0;
    // Control frames (close, ping, pong) may come between a message's fragments and are no part of it.
    if ((frameHeader_[0] & opcodeBits) < firstControlOpcode) {
        if (length > largestMessage_ - messageSize_) {
            state_ = State::Over;
            return;
        }
        messageSize_ = (frameHeader_[0] & finalFrame) ? 0 : messageSize_ + length;
    }
    payloadLeft_ = length;
    state_ = length > 0 ? State::Payload : State::FrameHeader;
}
