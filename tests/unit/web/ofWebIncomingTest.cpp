// What a connection sends, followed as it is read: the head, then each message's size across its fragments.
#include "web/ofWebIncoming.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t largest = 65536;
const std::string head = "GET /ws HTTP/1.1\r\nHost: x\r\n\r\n";

// A masked frame, as a browser sends it, of `size` zero bytes (with `announced` in its header, when given).
Bytes frame(std::uint8_t opcode, bool fin, std::uint64_t size, std::uint64_t announced = ~0ull) {
    if (announced == ~0ull) announced = size;
    Bytes bytes{static_cast<std::uint8_t>((fin ? 0x80 : 0) | opcode)};
    const std::size_t extended = announced < 126 ? 0 : announced < 65536 ? 2 : 8;
    bytes.push_back(static_cast<std::uint8_t>(0x80 | (extended == 0 ? announced : extended == 2 ? 126 : 127)));
    for (std::size_t i = extended; i-- > 0;) bytes.push_back(static_cast<std::uint8_t>(announced >> (8 * i)));
    bytes.insert(bytes.end(), {1, 2, 3, 4});
    bytes.resize(bytes.size() + size);
    return bytes;
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all(head.begin(), head.end());
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Whether every byte is taken, fed whole and byte by byte (the verdict must not depend on how reads split).
bool taken(const Bytes& bytes) {
    ofWebIncoming whole(largest), split(largest);
    const bool wholeTaken = whole.take(bytes.data(), bytes.size());
    bool splitTaken = true;
    for (const std::uint8_t byte : bytes) splitTaken = split.take(&byte, 1) && splitTaken;
    EXPECT_EQ(wholeTaken, splitTaken);
    return wholeTaken;
}

TEST(ofWebIncoming, TheHeadEndsAtItsFirstEmptyLineHoweverItIsRead) {
    for (const std::string& text : {head, std::string("GET / HTTP/1.1\nHost: x\n\n")}) {
        ofWebIncoming incoming(largest);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        incoming.take(bytes, text.size() - 1);
        EXPECT_FALSE(incoming.headFinished()) << text;
        incoming.take(bytes + text.size() - 1, 1);
        EXPECT_TRUE(incoming.headFinished()) << text;
    }
}

TEST(ofWebIncoming, AMessageIsMeasuredAcrossItsFragmentsAndControlFramesAreNoPartOfIt) {
    struct Case { const char* name; Bytes bytes; bool taken; };
    const Case cases[] = {
        {"one whole message of the largest size", joined({frame(0x2, true, largest)}), true},
        {"fragments adding up to the largest", joined({frame(0x2, false, 40000), frame(0x9, true, 100),
                                                       frame(0x0, true, largest - 40000)}), true},
        {"one byte more, a ping between", joined({frame(0x2, false, 40000), frame(0x9, true, 100),
                                                  frame(0x0, false, largest - 40000), frame(0x0, true, 1)}), false},
        {"two messages, each under the largest", joined({frame(0x2, true, 60000), frame(0x2, false, 30000),
                                                         frame(0x0, true, 30000)}), true},
        {"empty fragments, then one too many bytes", joined({frame(0x2, false, 0), frame(0x0, false, largest),
                                                             frame(0x0, true, 1)}), false},
        // Refused at its header: the bytes it announces are never waited for.
        {"a frame announcing 2^63 bytes", joined({frame(0x2, false, 10), frame(0x0, true, 0, 1ull << 63)}), false},
    };
    for (const Case& c : cases) EXPECT_EQ(taken(c.bytes), c.taken) << c.name;
}

TEST(ofWebIncoming, OnceOverItTakesNothingMore) {
    ofWebIncoming incoming(largest);
    const Bytes over = joined({frame(0x2, true, largest + 1)});
    EXPECT_FALSE(incoming.take(over.data(), over.size()));
    const Bytes small = frame(0x2, true, 10);
    EXPECT_FALSE(incoming.take(small.data(), small.size()));
}

}  // namespace
