#include "LinkGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// The squared bound must pick exactly the pairs that the measured distance puts below the link distance,
// including pairs whose distance rounds onto the link distance itself.
TEST(LinkGrid, SquaredBoundSelectsExactlyTheDistancesBelow) {
    std::mt19937 generator(3);
    for (const float linkDistance : {60.0f, 20.0f, 7.3f, 190.0f, 1e-3f, 1e6f}) {
        SCOPED_TRACE(linkDistance);
        const float bound = LinkGrid::squaredBoundBelow(linkDistance);
        std::uniform_real_distribution<float> around(linkDistance * 0.9999f, linkDistance * 1.0001f);
        std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
        for (int pair = 0; pair < 20000; ++pair) {
            const float d = around(generator);
            const float a = angle(generator);
            const ofVec3f from(100.0f, 300.0f, -5.0f);
            const ofVec3f to(100.0f + d * std::cos(a), 300.0f + d * std::sin(a), -5.0f);
            ASSERT_EQ(to.squareDistance(from) < bound, to.distance(from) < linkDistance) << to;
        }
    }
}
