/*
 * Checks that the text naming an audio source is split into a kind and, for some kinds, the name
 * after the colon, or else refused.
 */
#include "audio/ofAudioSource.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

TEST(ofAudioSourceTest, ReadsTheFourKindsOfSourceAndRefusesTheRest) {
    ofAudioSource source;
    std::string error;
    for (const auto& [text, kind, name] : {std::tuple{"default", ofAudioSource::Kind::System, ""},
                                           std::tuple{"jack", ofAudioSource::Kind::Jack, ""},
                                           std::tuple{"pulse:monitor", ofAudioSource::Kind::Pulse, "monitor"},
                                           std::tuple{"file:take.wav", ofAudioSource::Kind::File, "take.wav"}}) {
        ASSERT_TRUE(ofAudioSource::parse(text, source, error)) << text;
        EXPECT_EQ(source.kind, kind);
        EXPECT_EQ(source.name, name);
    }
    // Near misses are refused: a prefix with nothing after its colon, a capital letter, a name
    // after "jack".
    for (const char* text : {"", "file:", "pulse:", "alsa", "Default", "jack:x"}) {
        EXPECT_FALSE(ofAudioSource::parse(text, source, error)) << text;
    }
}
