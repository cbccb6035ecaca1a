#include "audio/ofEnvelope.h"
#include "audio/ofAudioSource.h"

#include <gtest/gtest.h>

TEST(ofEnvelopeTest, RisesWithItsAttackAndFallsWithItsRelease) {
    ofEnvelope envelope({0.01f, 0.1f});
    EXPECT_NEAR(envelope.follow(1, 0.01f), 1 - std::exp(-1.0f), 1e-5);
    envelope.follow(1, 1);
    EXPECT_NEAR(envelope.follow(0, 0.1f), std::exp(-1.0f), 1e-3);
    ofEnvelope pulse({0, 0.1f});
    EXPECT_EQ(pulse.follow(1, 0), 1);
}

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
    for (const char* text : {"", "file:", "pulse:", "alsa", "Default", "jack:x"}) {
        EXPECT_FALSE(ofAudioSource::parse(text, source, error)) << text;
    }
}
