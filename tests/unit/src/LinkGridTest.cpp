#include "LinkGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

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

namespace {

std::vector<std::shared_ptr<Ball>> ballsAt(const std::vector<ofVec3f>& positions) {
    ::testing::internal::CaptureStdout();
    std::vector<std::shared_ptr<Ball>> balls;
    for (const ofVec3f& at : positions) {
        balls.push_back(std::make_shared<Ball>(static_cast<int>(balls.size()), 0, 0, 0, 0, "", 0, 1.0f, 0, 0, 0, 50.0f,
                                               10.0f, 255.0f));
        balls.back()->position = at;
    }
    ::testing::internal::GetCapturedStdout();
    return balls;
}

// The reference numbers near `at`, each once and in order.
std::vector<int> nearTo(const LinkGrid& grid, const ofVec3f& at, float distance) {
    std::vector<int> refs;
    refs.resize(grid.collectNear(at, LinkGrid::squaredBoundBelow(distance), refs));
    std::sort(refs.begin(), refs.end());
    refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
    return refs;
}

}  // namespace

// The grid spans the balls as they stood at its rebuild; balls that wander far past its edges, or that stood far
// apart then, are still found beside each other, and a ball with no place (not a number) is never near.
TEST(LinkGrid, FindsNeighboursWhereverTheyWanderAndWhateverItSpans) {
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        std::vector<ofVec3f> atRebuild;
        std::vector<ofVec3f> movedTo;  // as many as atRebuild
    };
    const Case cases[] = {
        {"both wander off the stage it spans",
         {{10, 10, 0}, {50, 50, 0}, {1000, 700, 0}},
         {{-5000, 300, 0}, {-4990, 305, 0}, {1000, 700, 0}}},
        {"one stood very far off at the rebuild",
         {{10, 10, 0}, {50, 50, 0}, {1e30f, 5, 0}},
         {{500, 300, 0}, {510, 305, 0}, {1e30f, 5, 0}}},
        {"one has no place",
         {{10, 10, 0}, {50, 50, 0}, {nan, 5, 0}},
         {{500, 300, 0}, {510, 305, 0}, {500, nan, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto balls = ballsAt(c.atRebuild);
        LinkGrid grid;
        grid.rebuild(balls, 20);
        for (std::size_t i = 0; i < balls.size(); ++i) grid.move(i, c.movedTo[i]);
        EXPECT_EQ(nearTo(grid, c.movedTo[0], 20), (std::vector<int>{0, 1}));
        EXPECT_EQ(nearTo(grid, c.movedTo[1], 20), (std::vector<int>{0, 1}));
        EXPECT_EQ(nearTo(grid, {nan, nan, 0}, 20), std::vector<int>{});
    }
}
