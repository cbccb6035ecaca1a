/*
 * Checks the decoding of OSC datagrams into messages: what is refused, which arguments survive and
 * how bundles are flattened. Well-formed input mostly comes from the OSC library's own stream,
 * while malformed input is put together byte by byte with RawDatagram, since a proper encoder
 * would not produce it. Each datagram is decoded into a list that already holds one message, which
 * shows that success appends and failure leaves the list as it was.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "OscTestSupport.h"
#include "osc/ofxOscDecode.h"
#include "osc/ofxOscPacketCheck.h"

namespace {

using namespace std::string_view_literals;
using osctest::bundleHeader;
using osctest::encode;
using osctest::makeMessage;
using osctest::RawDatagram;

// Opens `depth` bundles around a single message, then closes them all, so the result is valid OSC
// whatever the depth and only the nesting limit can refuse it.
std::string nestedBundles(int depth) {
    return encode([&](osc::OutboundPacketStream& p) {
        for (int i = 0; i < depth; ++i) p << osc::BeginBundleImmediate;
        p << osc::BeginMessage("/deep") << osc::EndMessage;
        for (int i = 0; i < depth; ++i) p << osc::EndBundle;
    });
}

struct Decoded {
    bool ok;
    std::string error;
    std::vector<ofxOscMessage> messages;
};

// Decodes after a message already in `out`, to show what is appended.
Decoded decodeAfterSentinel(const std::string& bytes) {
    // The sentinel stays at index 0, so decoded messages start at index 1.
    Decoded result{false, "", {makeMessage("/sentinel")}};
    result.ok = ofxOscDecodeDatagram(bytes.data(), bytes.size(), result.messages, result.error);
    return result;
}

TEST(ofxOscDecode, RefusesMalformedDatagramsAppendingNothing) {
    const RawDatagram goodMessage = RawDatagram().padded("/ok").padded(",i").int32(1);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each row breaks one rule. The first text row has 4 + 3 = 7 bytes, which is no multiple of 4.
    // The blob size 0x7FFFFFF0 lies close to the largest int32, where adding padding or an offset
    // could overflow, and 0xFFFFFFFC is -4 when read as signed. The row with a good message before
    // a bad one shows that nothing is appended until the whole datagram has been found valid.
    const Case cases[] = {
        {"empty datagram", ""},
        {"size not a multiple of 4", RawDatagram().padded("/ab").text(",\0\0"sv).bytes()},
        {"address without NUL", RawDatagram().text("/abcdefg").bytes()},
        {"address padding not NUL", RawDatagram().text("/a\0x"sv).padded(",").bytes()},
        {"address without '/'", RawDatagram().padded("a").padded(",").bytes()},
        {"type tags without ','", RawDatagram().padded("/a").padded("i").int32(1).bytes()},
        {"type tags without NUL", RawDatagram().padded("/a").text(",iii").bytes()},
        {"unknown type tag", RawDatagram().padded("/a").padded(",q").int32(0).bytes()},
        {"int32 argument missing", RawDatagram().padded("/a").padded(",i").bytes()},
        {"int64 argument cut short", RawDatagram().padded("/a").padded(",h").int32(0).bytes()},
        {"string argument without NUL", RawDatagram().padded("/a").padded(",s").text("abcd").bytes()},
        {"blob claiming more than the datagram", RawDatagram().padded("/a").padded(",bs").int32(0x7FFFFFF0).padded("x").bytes()},
        {"blob with a negative size", RawDatagram().padded("/a").padded(",b").int32(0xFFFFFFFC).bytes()},
        {"blob data past the end", RawDatagram().padded("/a").padded(",b").int32(8).text("abcd").bytes()},
        {"array not closed", RawDatagram().padded("/a").padded(",i[").int32(1).bytes()},
        {"array closed before it opens", RawDatagram().padded("/a").padded(",][").bytes()},
        {"bytes after the arguments", RawDatagram().padded("/a").padded(",i").int32(1).int32(2).bytes()},
        {"bundle header misspelt", RawDatagram().padded("#bundlx").int32(0).int32(1).element(goodMessage).bytes()},
        {"bundle without time tag", RawDatagram().padded("#bundle").bytes()},
        {"bundle element size past the end", bundleHeader().int32(16).padded("/a").padded(",").bytes()},
        {"bundle element size not a multiple of 4", bundleHeader().int32(6).padded("/a").padded(",").bytes()},
        {"empty bundle element", bundleHeader().int32(0).bytes()},
        {"bundle element neither message nor bundle", bundleHeader().element(RawDatagram().padded("abc")).bytes()},
        {"malformed message after a good one in a bundle",
         bundleHeader().element(goodMessage).element(RawDatagram().padded("/a").padded(",i")).bytes()},
        {"bundles nested 30 deep", nestedBundles(30)},
        {"bundles nested one past the limit", nestedBundles(ofxOscMaxBundleDepth + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = decodeAfterSentinel(c.bytes);
        EXPECT_FALSE(decoded.ok);
        EXPECT_NE(decoded.error, "");
        // Stops here if the count is wrong, since the next line indexes the list.
        ASSERT_EQ(decoded.messages.size(), 1u);
        EXPECT_EQ(decoded.messages[0].getAddress(), "/sentinel");
    }
}

TEST(ofxOscDecode, KeepsInt32Int64FloatAndStringArguments) {
    const std::string bytes = encode([](osc::OutboundPacketStream& p) {
        // -(2^40) does not fit in 32 bits, so an int64 cut down to an int32 would show.
        p << osc::BeginMessage("/all") << std::int32_t{-5} << osc::int64{-(osc::int64{1} << 40)} << 0.25f << "text"
          << osc::EndMessage;
    });
    ofxOscMessage expected = makeMessage("/all");
    expected.addIntArg(-5);
    expected.addInt64Arg(-(std::int64_t{1} << 40));
    expected.addFloatArg(0.25f);
    expected.addStringArg("text");

    const Decoded decoded = decodeAfterSentinel(bytes);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.messages.size(), 2u);
    EXPECT_EQ(decoded.messages[1], expected);
}

TEST(ofxOscDecode, DropsOtherArgumentTypesButKeepsTheMessage) {
    // Five bytes need three more as padding, so the arguments after the blob are read correctly
    // only if the padding is skipped as well.
    const char blobBytes[] = {1, 2, 3, 4, 5};
    const std::string bytes = encode([&](osc::OutboundPacketStream& p) {
        p << osc::BeginMessage("/mixed") << 1.5 << std::int32_t{7} << true << osc::Nil
          << osc::Blob(blobBytes, sizeof blobBytes) << osc::Symbol("sym") << osc::TimeTag(9) << 'c' << "kept"
          << osc::BeginArray << std::int32_t{8} << osc::EndArray << osc::EndMessage;
    });
    // The double, bool, nil, blob, symbol, time tag and char are gone, and the rest keep their
    // order. The array loses its brackets but not its content, so 8 becomes an ordinary last
    // argument.
    ofxOscMessage expected = makeMessage("/mixed");
    expected.addIntArg(7);
    expected.addStringArg("kept");
    expected.addIntArg(8);

    const Decoded decoded = decodeAfterSentinel(bytes);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.messages.size(), 2u);
    EXPECT_EQ(decoded.messages[1], expected);
}

TEST(ofxOscDecode, FlattensNestedBundlesInOrder) {
    const std::string bytes = encode([](osc::OutboundPacketStream& p) {
        // The bundles carry different time tags, yet the messages come out in the order in which
        // they stand in the datagram, not sorted or held back by time.
        p << osc::BeginBundle(5) << osc::BeginMessage("/1") << std::int32_t{1} << osc::EndMessage;
        p << osc::BeginBundleImmediate << osc::BeginMessage("/2") << osc::EndMessage;
        p << osc::BeginBundle(7) << osc::BeginMessage("/3") << "three" << osc::EndMessage << osc::EndBundle;
        p << osc::EndBundle;
        p << osc::BeginMessage("/4") << 4.0f << osc::EndMessage << osc::EndBundle;
    });
    const Decoded decoded = decodeAfterSentinel(bytes);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    std::vector<std::string> addresses;
    for (const ofxOscMessage& message : decoded.messages) addresses.push_back(message.getAddress());
    EXPECT_EQ(addresses, (std::vector<std::string>{"/sentinel", "/1", "/2", "/3", "/4"}));
    // Index 3 is "/3", counting the sentinel as 0; its argument came through two levels of
    // nesting.
    EXPECT_EQ(decoded.messages[3].getArgAsString(0), "three");
}

TEST(ofxOscDecode, AcceptsMinimalForms) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t messages;
    };
    // The smallest inputs that are still valid. An empty bundle succeeds with no messages, so
    // success does not promise that anything was appended. Nesting exactly to the limit is
    // accepted here, while one level more is refused in the table of malformed datagrams.
    const Case cases[] = {
        {"address only, no type tags", RawDatagram().padded("/bare").bytes(), 1},
        {"empty type tags", RawDatagram().padded("/bare").padded(",").bytes(), 1},
        {"empty string and empty blob",
         RawDatagram().padded("/e").padded(",sb").padded("").int32(0).bytes(), 1},
        {"empty bundle", bundleHeader().bytes(), 0},
        {"bundles nested to the limit", nestedBundles(ofxOscMaxBundleDepth), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = decodeAfterSentinel(c.bytes);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        // The extra 1 is the sentinel.
        EXPECT_EQ(decoded.messages.size(), 1 + c.messages);
    }
}

}  // namespace
