/*
 * Checks the rules that decide who may use the web surface, how fast, and what is sent back to it.
 * A connection is judged by its Origin and Host headers and by a key, which may come in the query
 * string. The token bucket limits a rate, and the feedback store keeps one message per address.
 */
#include "web/ofWebAccess.h"
#include "web/ofWebFeedback.h"
#include "web/ofWebTokenBucket.h"

#include <gtest/gtest.h>

TEST(ofWebAccess, OnlyTheServerItselfOrNoBrowserMayOpenTheSocket) {
    struct Case { const char* origin; const char* host; bool allowed; };
    for (const Case& c : {Case{nullptr, "10.0.0.2:8080", true}, Case{"http://10.0.0.2:8080", "10.0.0.2:8080", true},
                          Case{"http://evil.example", "10.0.0.2:8080", false},
                          Case{"http://10.0.0.2:8080.evil", "10.0.0.2:8080", false},
                          Case{"https://10.0.0.2:8080", "10.0.0.2:8080", false}, Case{"null", "10.0.0.2:8080", false},
                          Case{"http://", "", false}}) {
        EXPECT_EQ(ofWebOriginAllowed(c.origin, c.host), c.allowed) << (c.origin ? c.origin : "(none)");
    }
}

TEST(ofWebAccess, KeysMustMatchWhole) {
    EXPECT_TRUE(ofWebKeyMatches("0123456789abcdef", "0123456789abcdef"));
    EXPECT_FALSE(ofWebKeyMatches("0123456789abcdeF", "0123456789abcdef"));
    EXPECT_FALSE(ofWebKeyMatches("0123456789abcde", "0123456789abcdef"));
    // Two empty keys are equal but must not match, so an unset key opens nothing.
    EXPECT_FALSE(ofWebKeyMatches("", ""));
    EXPECT_TRUE(ofWebKeyWellFormed("a-key_with.dots0"));
    EXPECT_FALSE(ofWebKeyWellFormed("short"));
    EXPECT_FALSE(ofWebKeyWellFormed("has a space in it!"));
}

TEST(ofWebAccess, TheQuerysKeyIsDecodedAndComparedWhole) {
    const std::string key = "0123456789abcdef";
    struct Case { const char* query; bool keyed; };
    // "%30" decodes to the digit 0, so that key matches. "%00" decodes to a zero byte, which must
    // count as part of the key: a comparison ending at that byte would accept it. The name must be
    // whole too, so "nokey" is not "key".
    for (const Case& c : {Case{"key=0123456789abcdef", true}, Case{"a=1&key=0123456789abcdef&b=2", true},
                          Case{"key=%30123456789abcdef", true}, Case{"key=0123456789abcdef%00anything", false},
                          Case{"key=0123456789abcdef%00", false}, Case{"key=0123456789abcde", false},
                          Case{"nokey=0123456789abcdef", false}, Case{"key=", false}, Case{"key=%zz", false},
                          Case{"", false}, Case{nullptr, false}}) {
        EXPECT_EQ(ofWebQueryHoldsKey(c.query, key), c.keyed) << (c.query ? c.query : "(no query)");
    }
}

TEST(ofWebTokenBucket, HoldsABurstThenRefillsAtItsRate) {
    // Ten tokens a second, five at most. The 100 ms added below bring back 10 x 0.1 = 1 token,
    // enough for one more take. The time is passed in, so the test never sleeps.
    ofWebTokenBucket bucket(10, 5);
    const auto start = ofWebTokenBucket::Clock::now();
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(bucket.take(1, start));
    EXPECT_FALSE(bucket.take(1, start));
    EXPECT_TRUE(bucket.take(1, start + std::chrono::milliseconds(100)));
    EXPECT_FALSE(bucket.take(1, start + std::chrono::milliseconds(100)));
}

TEST(ofWebFeedback, KeepsTheLatestOfEachAddressInFirstSeenOrder) {
    ofWebFeedback feedback;
    const auto message = [](const char* address, float value) {
        ofxOscMessage m;
        m.setAddress(address);
        m.addFloatArg(value);
        return m;
    };
    for (int frame = 0; frame < 100; ++frame) {
        feedback.publish(message("/a", static_cast<float>(frame)));
        feedback.publish(message("/b", -static_cast<float>(frame)));
    }
    std::vector<ofxOscMessage> latest;
    // The count covers all 200 messages published, though only two are kept.
    EXPECT_EQ(feedback.snapshot(latest), 200u);
    ASSERT_EQ(latest.size(), 2u);
    EXPECT_EQ(latest[0], message("/a", 99));
    EXPECT_EQ(latest[1], message("/b", -99));
}
