/*
 * Drives a staged app's ball population one update() at a time and checks which balls die, which
 * link, and what a spawn makes. The fixture gives each test a fresh app, linking below 30 and
 * unlinking beyond 60. Its addBall puts balls straight onto the stage, while the spawn tests go
 * through spawnBall and so through its numbering and capacity. Links are stored as ball numbers,
 * which is why many checks compare lists of numbers. One longer test runs two apps in step, with
 * the same random seed before each frame, to compare the app's link pass with a plain all-pairs
 * pass.
 */
#include "StagedApp.h"
#include "allPairsPass.h"
#include "math/ofMath.h"
#include "testApp.h"

#include <gtest/gtest.h>

namespace {

// An application that has not run setup: no sockets, settings set by each test.
class PopulationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed seed makes the random draws of a test the same on each run.
        ofSeedRandom(11);
        stageApp(app);
        app.config.minDistToLink = 30;
        app.config.maxDistToUnlink = 60;
    }

    // Bypasses spawnBall, so neither the capacity nor maxBalls applies and the caller picks the
    // number. Keep the numbers distinct within a test, since links refer to balls by number.
    ofPtr<Ball> addBall(int refNumber, float x, float y) {
        auto ball = std::make_shared<Ball>(refNumber, static_cast<int>(x), static_cast<int>(y), 0, 0, "", 0, 1.0f, 0,
                                           0, 0, 50.0f, 10.0f, 255.0f);
        // The constructor gets whole pixels, so the position is set again to keep fractions: 129.9
        // would otherwise become 129 and spoil the distance tests.
        ball->position = ofVec3f(x, y, 0);
        ball->setRadius(30);
        app.population.balls.push_back(ball);
        return ball;
    }

    testApp app;
};

// Ball `index`'s links to balls on stage: the grid's pass drops the numbers of balls gone, the reference keeps them.
std::vector<int> linksOnStage(const testApp& app, std::size_t index) {
    std::vector<int> links;
    // The result keeps the order of the ball's own list, so comparing two results compares the
    // order of the links too.
    for (const int ref : app.population.balls[index]->links) {
        for (const auto& ball : app.population.balls) {
            if (ball->getRefNumber() == ref) links.push_back(ref);
        }
    }
    return links;
}

}  // namespace

// The pass walks the balls in order and stops at the first death. Ball a is updated, b is removed,
// and c waits for the next frame.
TEST_F(PopulationTest, OneDeadBallLeavesPerFrameAndEndsThePass) {
    auto a = addBall(0, 100, 100);
    auto b = addBall(1, 2000, 100);  // outside the window: dies in its update
    auto c = addBall(2, 300, 100);
    // Differs from the 1.0 that addBall gives, so a ball's lifeSpeed tells whether the pass has
    // reached it.
    app.settings.lifeSpeed = 0.99f;
    app.update();
    ASSERT_EQ(app.population.balls.size(), 2u);
    EXPECT_EQ(app.population.balls[0], a);
    EXPECT_EQ(app.population.balls[1], c);
    EXPECT_EQ(a->lifeSpeed, 0.99f);
    EXPECT_EQ(c->lifeSpeed, 1.0f);  // not reached this frame
    EXPECT_FALSE(c->checkIfDead());
    app.update();
    EXPECT_EQ(c->lifeSpeed, 0.99f);
}

// A link is made below 30 and dropped beyond 60, both strictly. With a at x 100, b links at 29.9,
// keeps the link at 60, loses it at 60.5 and gains none at 30. The third ball is about 104 from a
// and stays unlinked.
TEST_F(PopulationTest, LinksHaveHysteresis) {
    auto a = addBall(0, 100, 100);
    auto b = addBall(1, 129.9f, 100);
    auto far = addBall(2, 130, 200);
    app.update();
    EXPECT_TRUE(a->checkLink(1));
    EXPECT_TRUE(b->checkLink(0));
    EXPECT_TRUE(a->checkLink(0));  // every ball is at distance 0 from itself

    b->position = ofVec3f(160, 100, 0);  // exactly the unlink distance: stays
    app.update();
    EXPECT_TRUE(a->checkLink(1));
    b->position = ofVec3f(160.5f, 100, 0);
    app.update();
    EXPECT_FALSE(a->checkLink(1));

    b->position = ofVec3f(130, 100, 0);  // exactly the link distance: no new link
    app.update();
    EXPECT_FALSE(a->checkLink(1));
    EXPECT_FALSE(a->checkLink(2));
}

// No distance is below 0, so neither two balls on the same spot nor a ball and itself get linked.
TEST_F(PopulationTest, NoLinkDistanceMeansNoLinksAtAll) {
    app.config.minDistToLink = 0;
    auto a = addBall(0, 100, 100);
    addBall(1, 100, 100);
    app.update();
    EXPECT_TRUE(a->links.empty());
}

// Numbers come from a running count, not from the size of the stage. A reused number would make a
// link left over from a gone ball point at a new one.
TEST_F(PopulationTest, SpawnNumbersBallsAndNeverReusesNumbers) {
    ::testing::internal::CaptureStdout();
    auto first = app.spawnBall(512, 300, 40, testApp::SpawnImage::First, testApp::SpawnRings::Current);
    auto second = app.spawnBall(10, 10, 0, testApp::SpawnImage::OfVoice, testApp::SpawnRings::None);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(first->getRefNumber(), 0);
    EXPECT_EQ(second->getRefNumber(), 1);
    EXPECT_EQ(first->getPosition(), ofVec3f(512, 300, 40));
    EXPECT_EQ(first->imagePath, "images/a.png");
    EXPECT_EQ(second->imagePath, "images/" + app.config.textureNames[second->getSynthNumber()]);
    // With the stage empty the next number is still 2, not 0.
    app.population.balls.clear();
    EXPECT_EQ(app.spawnBall(0, 0, 0, testApp::SpawnImage::First, testApp::SpawnRings::None)->getRefNumber(), 2);
    EXPECT_EQ(app.population.nbBallsCreated, 3);
}

TEST_F(PopulationTest, SpawnTakesTheCurrentRingsOrNone) {
    app.settings.nbCircles = 3;
    // The width is cut to a whole number, not rounded: 4.7 gives 4.
    app.settings.circleWidth = 4.7f;
    app.settings.circleSpacing = 10;
    auto ringed = app.spawnBall(100, 100, 0, testApp::SpawnImage::First, testApp::SpawnRings::Current);
    auto bare = app.spawnBall(100, 100, 0, testApp::SpawnImage::First, testApp::SpawnRings::None);
    EXPECT_EQ(ringed->circles.size(), 3u);
    EXPECT_EQ(ringed->circleWidth, 4);
    EXPECT_EQ(ringed->circleSpacing, 10);
    EXPECT_TRUE(bare->circles.empty());
}

// A voice that has an image of its own takes it, any other voice takes the first image, and an
// empty list gives an empty path. With ten voices and one image, voice 7 gets images/a.png.
TEST_F(PopulationTest, VoicesAndImagesWhateverTheSetupFileHolds) {
    struct Case {
        const char* name;
        int nbSynths;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"one voice", 1, {"a.png", "b.png"}},
        {"more voices than images", 10, {"a.png"}},
        {"no images", 3, {}},
        {"no voices", 0, {"a.png"}},
        {"negative voices", -4, {"a.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.config.nbSynthsForBalls = c.nbSynths;
        app.config.textureNames = c.names;
        for (int i = 0; i < 50; ++i) {
            auto ball = app.spawnBall(10, 10, 0, testApp::SpawnImage::OfVoice, testApp::SpawnRings::None);
            const int voice = ball->getSynthNumber();
            // With no voices or a negative count there is no range to hold the voice to, so just
            // the image is checked.
            if (c.nbSynths >= 1) {
                EXPECT_GE(voice, 0);
                EXPECT_LT(voice, c.nbSynths);
            }
            if (c.names.empty()) {
                EXPECT_EQ(ball->imagePath, "");
            } else {
                const bool named = voice >= 0 && voice < static_cast<int>(c.names.size());
                EXPECT_EQ(ball->imagePath, "images/" + c.names[named ? voice : 0]);
            }
        }
    }
}

// The two balls stand at a quarter and three quarters of a 1024 by 768 window, at half its height.
// They are numbered from 100 and leave the count of spawned balls at 0.
TEST_F(PopulationTest, PermanentBallsSitOnTheMidLineAndStay) {
    app.population.addPermanentBalls(app.config);
    ASSERT_EQ(app.population.permanentBalls.size(), 2u);
    EXPECT_EQ(app.population.permanentBalls[0]->getPosition(), ofVec3f(256, 384, 0));
    EXPECT_EQ(app.population.permanentBalls[1]->getPosition(), ofVec3f(768, 384, 0));
    EXPECT_EQ(app.population.permanentBalls[0]->getRefNumber(), 100);
    EXPECT_EQ(app.population.permanentBalls[1]->getSynthNumber(), 101);
    EXPECT_EQ(app.population.nbBallsCreated, 0);
    // After ten frames both are still there although they count as dead: the removal of dead balls
    // does not touch this list.
    for (int frame = 0; frame < 10; ++frame) app.update();
    ASSERT_EQ(app.population.permanentBalls.size(), 2u);
    EXPECT_EQ(app.population.permanentBalls[0]->getRadius(), 400);
    EXPECT_TRUE(app.population.permanentBalls[0]->checkIfDead());
}

namespace {

// A seeded stage of `count` balls spread over the window, drifting and slowly shrinking.
void fillStage(testApp& app, int count, std::uint32_t seed) {
    ofSeedRandom(seed);
    app.config.nbSynthsForBalls = 10;
    app.settings.noiseFactor = 150;
    app.settings.lifeSpeed = 0.999f;
    app.config.minDistToLink = 60;
    app.config.maxDistToUnlink = 90;
    for (int i = 0; i < count; ++i) {
        // The order in which the arguments draw their random numbers is up to the compiler. Both
        // stages are filled by this same code, so they still match each other.
        app.population.balls.push_back(std::make_shared<Ball>(
            i, static_cast<int>(ofRandom(1024)), static_cast<int>(ofRandom(768)), static_cast<int>(ofRandom(-50, 50)),
            i % 10, "", 0, 1.0f, 0, 0, 0, 50.0f, 10.0f, 255.0f));
    }
}

}  // namespace

TEST(LinkPass, GridGivesTheSameLinksAsEveryPairFrameAfterFrame) {
    ::testing::internal::CaptureStdout();
    testApp grid, reference;
    fillStage(grid, 400, 5);
    fillStage(reference, 400, 5);
    ::testing::internal::GetCapturedStdout();
    for (int frame = 0; frame < 300; ++frame) {
        // Both apps draw from one shared generator. Seeding it again before each pass gives both
        // the same draws; without that the second would carry on where the first stopped.
        ofSeedRandom(1000 + frame);
        grid.update();
        ofSeedRandom(1000 + frame);
        allPairsLivePass(reference);
        // Must stop the test on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(grid.population.balls.size(), reference.population.balls.size()) << "frame " << frame;
        for (std::size_t i = 0; i < grid.population.balls.size(); ++i) {
            ASSERT_EQ(grid.population.balls[i]->getPosition(), reference.population.balls[i]->getPosition())
                << "frame " << frame;
            ASSERT_EQ(linksOnStage(grid, i), linksOnStage(reference, i)) << "frame " << frame << " ball " << i;
        }
    }
    // Makes sure the run included deaths, and so frames in which the pass ended early.
    EXPECT_LT(grid.population.balls.size(), 400u);  // some died on the way
}

TEST_F(PopulationTest, ACrowdOfAHundredAndABallBesideItLinkWhole) {
    // A ten by ten block with a step of 1: ball 37 stands at (107, 103).
    for (int ref = 0; ref < 100; ++ref) addBall(ref, 100 + static_cast<float>(ref % 10), 100 + static_cast<float>(ref / 10));
    // Its farthest neighbour, at (100, 100), is about 25.5 away, under 30. Each ball thus has 100
    // others and itself, 101 links.
    addBall(100, 125, 105);  // within reach of the whole crowd, the latest ball of all
    app.update();
    for (const auto& ball : app.population.balls) {
        EXPECT_EQ(ball->links.size(), 101u) << ball->getRefNumber();
    }
}

// The last limit caps links at 3, the ball's link to itself included. From ball 0 the others lie
// at 20, 10, 4 and 1, so it keeps itself, 4 and 3, listed by number. Ball 1 keeps itself, 2 at 10
// and 3 at 16.
TEST_F(PopulationTest, PastTheCapABallKeepsItsNearestLinksNotItsOldest) {
    app.population.spawnGuard.setLimits({30, 100, 4000, 3});
    addBall(0, 100, 100);
    addBall(1, 120, 100);
    addBall(2, 110, 100);
    addBall(3, 104, 100);
    addBall(4, 101, 100);
    app.update();
    EXPECT_EQ(app.population.balls[0]->links, (std::vector<int>{0, 3, 4}));
    EXPECT_EQ(app.population.balls[1]->links, (std::vector<int>{1, 2, 3}));
}

TEST_F(PopulationTest, TheNumbersOfBallsGoneTakeNoPlaceUnderTheCap) {
    app.population.spawnGuard.setLimits({30, 100, 4000, 3});
    const auto survivor = addBall(0, 100, 100);
    for (int ref = 1; ref < 3; ++ref) addBall(ref, 100 + static_cast<float>(ref), 100);
    app.update();
    ASSERT_EQ(survivor->links, (std::vector<int>{0, 1, 2}));
    // The survivor's list is full at this point and still names 1 and 2. Balls 7 and 8 fit in the
    // next frame because those two numbers are dropped first.
    app.population.balls.resize(1);  // its neighbours leave the stage
    addBall(7, 110, 100);
    addBall(8, 112, 100);
    app.update();
    EXPECT_EQ(survivor->links, (std::vector<int>{0, 7, 8}));
}

// A spawn onto a stage at its capacity retires the oldest ball, the two oldest when well over it; a stage without
// a capacity (the replay of an older recording) refuses the spawn at maxBalls, as it did.
TEST_F(PopulationTest, ASpawnAtCapacityRetiresTheOldestBalls) {
    const auto spawnAt = [&](int x) {
        return app.spawnBall(x, 10, 0, testApp::SpawnImage::First, testApp::SpawnRings::None);
    };
    const auto refsOnStage = [&] {
        std::vector<int> refs;
        for (const auto& ball : app.population.balls) refs.push_back(ball->getRefNumber());
        return refs;
    };
    // Room for three balls; the loop fills it with numbers 0, 1 and 2.
    app.population.spawnGuard.setLimits({30, 100, 3, 32});
    for (int x = 10; x <= 30; x += 10) ASSERT_NE(spawnAt(x), nullptr);
    EXPECT_EQ(spawnAt(40), nullptr) << "no capacity: refused at maxBalls";
    app.population.capacity = 3;
    ASSERT_NE(spawnAt(50), nullptr);
    EXPECT_EQ(refsOnStage(), (std::vector<int>{1, 2, 3}));
    // Three balls against a capacity of 1: one spawn retires two, 1 and 2, and adds 4, so the
    // stage shrinks by one ball a spawn rather than at once.
    app.population.capacity = 1;
    ASSERT_NE(spawnAt(60), nullptr);
    EXPECT_EQ(refsOnStage(), (std::vector<int>{3, 4}));
    ASSERT_NE(spawnAt(70), nullptr);
    EXPECT_EQ(refsOnStage(), (std::vector<int>{5}));
    // Numbers 0 to 5 were given out; the refused spawn used none.
    EXPECT_EQ(app.population.nbBallsCreated, 6);
}
