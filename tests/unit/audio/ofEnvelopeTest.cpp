/*
 * Checks an envelope's rise and fall against the exponential curve.
 */
#include "audio/ofEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ofEnvelopeTest, RisesWithItsAttackAndFallsWithItsRelease) {
    ofEnvelope envelope({0.01f, 0.1f});
    EXPECT_NEAR(envelope.follow(1, 0.01f), 1 - std::exp(-1.0f), 1e-5);
    envelope.follow(1, 1);
    EXPECT_NEAR(envelope.follow(0, 0.1f), std::exp(-1.0f), 1e-3);
    // With a zero attack the level jumps to the input, even over zero time.
    ofEnvelope pulse({0, 0.1f});
    EXPECT_EQ(pulse.follow(1, 0), 1);
}
