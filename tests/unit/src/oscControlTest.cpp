/*
 * Sends OSC messages straight to handleControlMessage and checks both the exact console text and
 * the state they leave in the application. ControlledApp is staged without sockets, and its
 * handle() captures what one message prints. A large table covers single messages on a fresh
 * application; the later tests send sequences to one application, where earlier messages matter:
 * the limit on repeated refusals, the first pad's filter, live balls and the camera's flight.
 * Expected texts are compared to the letter, including their spelling.
 */
#include "StagedApp.h"
#include "math/ofMath.h"
#include "testApp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>

namespace {

// An application with the settings of a typical setup file, not set up (no sockets).
struct ControlledApp : testApp {
    ControlledApp() { stageApp(*this); }

    // Handles one message and returns what it printed.
    std::string handle(const ofxOscMessage& message) {
        ::testing::internal::CaptureStdout();
        // Google Test allows one stdout capture at a time, so handle() must not be called inside
        // another capture.
        handleControlMessage(message);
        return ::testing::internal::GetCapturedStdout();
    }
};

// An empty list gives a message without arguments, which the tests use to see what a bare address
// does.
ofxOscMessage floats(const std::string& address, std::initializer_list<float> values) {
    ofxOscMessage message;
    message.setAddress(address);
    for (const float value : values) message.addFloatArg(value);
    return message;
}

// Controllers may send a switch as an integer; the tests expect it to act like the float 1.
ofxOscMessage withInt(const std::string& address, int value) {
    ofxOscMessage message;
    message.setAddress(address);
    message.addIntArg(value);
    return message;
}

// Used to show that an argument of the wrong type counts as 0 for a fader, just like a missing
// one.
ofxOscMessage withString(const std::string& address, const std::string& value) {
    ofxOscMessage message;
    message.setAddress(address);
    message.addStringArg(value);
    return message;
}

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
// The refusal is the same for a NaN, an infinity, a huge number and a plain 3, so the text is kept
// once.
const std::string badQuantise = "ignored /tempo/quantise : needs 0 (off), 1 (beats) or 2 (half-beats)\n";

}  // namespace

TEST(ControlMessages, EachAddressSetsItsMemberAndPrintsItsLine) {
    struct Case {
        ofxOscMessage message;
        // Exact output of the message; an empty string means that nothing may be printed.
        std::string console;
        // May be null for rows where only the printed line matters.
        std::function<void(const testApp&)> check;
    };
    // Faders run in a straight line and are not clamped at their ends: life speed is 0.9 + 0.1 *
    // v, so 0.5 gives 0.95 and 1.5 gives 1.05. Truncated faders drop the fraction towards zero:
    // 0.999 * 200 = 199.8 becomes 199, and -0.004 * 200 = -0.8 becomes 0. Switches act on exactly
    // 1, so 0, 0.5 or no argument leaves them alone. A refused message must leave its setting at
    // the staged value.
    const Case cases[] = {
        {floats("/1/multifader1/1", {0.5f}), "lifeSpeed :0.95\n",
         [](auto& a) { EXPECT_FLOAT_EQ(a.settings.lifeSpeed, 0.95f); }},
        {floats("/1/multifader1/1", {}), "lifeSpeed :0.9\n",
         [](auto& a) { EXPECT_FLOAT_EQ(a.settings.lifeSpeed, 0.9f); }},
        {floats("/1/multifader1/1", {1.5f}), "lifeSpeed :1.05\n",
         [](auto& a) { EXPECT_FLOAT_EQ(a.settings.lifeSpeed, 1.05f); }},
        {withString("/1/multifader1/1", "x"), "lifeSpeed :0.9\n",
         [](auto& a) { EXPECT_FLOAT_EQ(a.settings.lifeSpeed, 0.9f); }},
        {floats("/1/multifader1/2", {0.999f}), "noiseFactor :199\n",
         [](auto& a) { EXPECT_EQ(a.settings.noiseFactor, 199); }},
        {floats("/1/multifader1/2", {1}), "noiseFactor :200\n",
         [](auto& a) { EXPECT_EQ(a.settings.noiseFactor, 200); }},
        {floats("/1/multifader1/2", {-0.004f}), "noiseFactor :0\n",
         [](auto& a) { EXPECT_EQ(a.settings.noiseFactor, 0); }},
        {floats("/1/multifader1/3", {0.5f}), "Zpos :100\n", [](auto& a) { EXPECT_EQ(a.settings.zPos, 100); }},
        {floats("/1/ringFader/1", {0.35f}), "nbCircles :3\n", [](auto& a) { EXPECT_EQ(a.settings.nbCircles, 3); }},
        {floats("/1/ringFader/2", {0}), "CircleWidth :2\n", [](auto& a) { EXPECT_EQ(a.settings.circleWidth, 2); }},
        {floats("/1/ringFader/3", {0.5f}), "circleIncrease :15\n",
         [](auto& a) { EXPECT_EQ(a.settings.circleSpacing, 15); }},
        {floats("/link/1", {0.5f}), "", [](auto& a) { EXPECT_FLOAT_EQ(a.settings.linkCurve, 0.25f); }},
        {floats("/link/2", {1}), "", [](auto& a) { EXPECT_FLOAT_EQ(a.settings.linkAmpl, 0.5f); }},
        {floats("/toggleLink", {1}), "toggleLinks\n", [](auto& a) { EXPECT_FALSE(a.settings.showLinks); }},
        {withInt("/toggleLink", 1), "toggleLinks\n", [](auto& a) { EXPECT_FALSE(a.settings.showLinks); }},
        {floats("/toggleLink", {0}), "", [](auto& a) { EXPECT_TRUE(a.settings.showLinks); }},
        {floats("/toggleLink", {}), "", [](auto& a) { EXPECT_TRUE(a.settings.showLinks); }},
        {floats("/curvedLinks", {1}), "toggleCurvedLinks\n", [](auto& a) { EXPECT_FALSE(a.settings.curvedLinks); }},
        {floats("/brightness/1", {0.5f}), "ball brightness : 127.5\n",
         [](auto& a) { EXPECT_EQ(a.settings.ballBrightness, 127.5f); }},
        {floats("/brightness/2", {0}), "link brightness : 0\n",
         [](auto& a) { EXPECT_EQ(a.linkColor, ofColor(0, 0, 0, 255)); }},
        {floats("/brightness/3", {1}), "circle brightness : 255\n",
         [](auto& a) { EXPECT_EQ(a.settings.circleBrightness, 255); }},
        {floats("/xyPos", {0.5f, 0.25f}), "",
         [](auto& a) { EXPECT_EQ(a.settings.camPositionStep, ofVec3f(0.5f, 0.25f, 0)); }},
        {floats("/xyLookat", {-1, 2}), "", [](auto& a) { EXPECT_EQ(a.settings.camLookAtStep, ofVec3f(-1, 2, 0)); }},
        {floats("/zPos", {3}), "camera zPos : 3\n", [](auto& a) { EXPECT_EQ(a.settings.camPositionStep.z, 3); }},
        {floats("/zLookat", {-2}), "camera zLookat : -2\n", [](auto& a) { EXPECT_EQ(a.settings.camLookAtStep.z, -2); }},
        {floats("/camSpeed", {2}), "camSpeed : 2\n", [](auto& a) { EXPECT_EQ(a.settings.camSpeed, 2); }},
        {floats("/toggleCam", {1}), "cam enabled @ 0, 0, 0 viewing 0, 0, 0\n",
         [](auto& a) { EXPECT_TRUE(a.settings.cameraEnabled); }},
        {floats("/toggleCam", {0.5f}), "", [](auto& a) { EXPECT_FALSE(a.settings.cameraEnabled); }},
        {floats("/camMove", {}), "camera Stoped\n", [](auto& a) { EXPECT_FALSE(a.flight.cameraMoving); }},
        {floats("/camMove", {1}), "", [](auto& a) { EXPECT_FALSE(a.flight.cameraMoving); }},
        {floats("/foo", {0.5f}), "I don't know this message :/foo : 0.5\n", nullptr},
        {floats("/PAD/1", {0.5f, 0.5f}), "I don't know this message :/PAD/1 : 0.5\n",
         [](auto& a) { EXPECT_TRUE(a.population.balls.empty()); }},
        {floats("/pad/1/", {}), "I don't know this message :/pad/1/ : 0\n", nullptr},
        // Numbers no setting can hold are refused whole.
        {floats("/1/multifader1/2", {notANumber}), "ignored /1/multifader1/2 : value out of range\n",
         [](auto& a) { EXPECT_EQ(a.settings.noiseFactor, 0); }},
        {floats("/1/multifader1/2", {1e30f}), "ignored /1/multifader1/2 : value out of range\n",
         [](auto& a) { EXPECT_EQ(a.settings.noiseFactor, 0); }},
        {floats("/1/multifader1/1", {infinity}), "ignored /1/multifader1/1 : value is not a finite number\n",
         [](auto& a) { EXPECT_EQ(a.settings.lifeSpeed, 1); }},
        // Past the fader's ends a ring count asked for rings without end, a spacing for radii past int.
        {floats("/1/ringFader/1", {1e7f}), "ignored /1/ringFader/1 : value out of range\n",
         [](auto& a) { EXPECT_EQ(a.settings.nbCircles, 0); }},
        {floats("/1/ringFader/1", {1.5f}), "nbCircles :15\n", [](auto& a) { EXPECT_EQ(a.settings.nbCircles, 15); }},
        {floats("/1/ringFader/1", {-1}), "nbCircles :-10\n", [](auto& a) { EXPECT_EQ(a.settings.nbCircles, -10); }},
        {floats("/1/ringFader/3", {5e7f}), "ignored /1/ringFader/3 : value out of range\n",
         [](auto& a) { EXPECT_EQ(a.settings.circleSpacing, 0); }},
        {floats("/brightness/3", {notANumber}), "ignored /brightness/3 : value out of range\n",
         [](auto& a) { EXPECT_EQ(a.settings.circleBrightness, 0); }},
        {floats("/pad/2", {notANumber, 0.5f}), "ignored /pad/2 : position is not a usable number, no ball spawned\n",
         [](auto& a) { EXPECT_TRUE(a.population.balls.empty()); }},
        {floats("/pad/1", {0.5f, 1e20f}), "ignored /pad/1 : position is not a usable number, no ball spawned\n",
         [](auto& a) { EXPECT_TRUE(a.population.balls.empty()); }},
        {floats("/camSpeed", {notANumber}), "ignored /camSpeed : value is not a finite number\n",
         [](auto& a) { EXPECT_EQ(a.settings.camSpeed, 0); }},
        // Quantising takes the whole part of 0..2, and nothing that has no whole part an int holds.
        {floats("/tempo/quantise", {2.9f}), "quantise : 2\n", [](auto& a) { EXPECT_EQ(a.settings.quantise, 2); }},
        {floats("/tempo/quantise", {notANumber}), badQuantise, [](auto& a) { EXPECT_EQ(a.settings.quantise, 0); }},
        {floats("/tempo/quantise", {1e10f}), badQuantise, [](auto& a) { EXPECT_EQ(a.settings.quantise, 0); }},
        {floats("/tempo/quantise", {-infinity}), badQuantise, [](auto& a) { EXPECT_EQ(a.settings.quantise, 0); }},
        {floats("/tempo/quantise", {3}), badQuantise, [](auto& a) { EXPECT_EQ(a.settings.quantise, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.getAddress() + " " + c.console);
        // Each row needs its own application: settings would otherwise carry over, and the limit
        // of one refusal line a second would silence the later of the four refused /tempo/quantise
        // rows.
        ControlledApp app;
        EXPECT_EQ(app.handle(c.message), c.console);
        // Calling an empty std::function throws, so rows without a check are skipped.
        if (c.check) c.check(app);
    }
}

// A peer repeating a refused message gets its line once a second, the next one counting those held back; another
// address's refusal has a line of its own.
TEST(ControlMessages, ARefusalIsSaidOnceASecondAtMost) {
    ControlledApp app;
    std::string said;
    // The first of the hundred messages prints and the other 99 are held back. The loop has to end
    // within the second for that, which is why nothing in it waits.
    for (int i = 0; i < 100; ++i) said += app.handle(floats("/brightness/3", {notANumber}));
    EXPECT_EQ(said, "ignored /brightness/3 : value out of range\n");
    // Sent while the first address is still held back, so the limit must be kept per address.
    EXPECT_EQ(app.handle(floats("/tempo/quantise", {notANumber})), badQuantise);
    // A little more than one second, so that the next refusal is due again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(app.handle(floats("/brightness/3", {notANumber})),
              "ignored /brightness/3 : value out of range (99 more like it since the last)\n");
}

TEST(ControlMessages, PadsSpawnWhereTouched) {
    // Fixes the random sequence, so that whatever spawning draws from it is the same on each run.
    ofSeedRandom(2);
    ControlledApp app;
    // The fraction shows that the depth is cut to a whole number: the balls below stand at z = 40.
    app.settings.zPos = 40.7f;
    app.settings.nbCircles = 2;
    const std::string first = app.handle(floats("/pad/1", {0.25f, 0.5f}));
    // The pad's axes are swapped and one is turned round: x = 1024 * second value and y = 768 * (1
    // - first value). So (0.25, 0.5) gives x = 512 and y = 768 * 0.75 = 576. Searching backwards
    // from position 0 tests for a prefix, which leaves the text after "synth :" open.
    EXPECT_EQ(first.rfind("newBall 0 : [512,576,40] synth :", 0), 0u) << first;
    ASSERT_EQ(app.population.balls.size(), 1u);
    // The first pad gives its ball as many rings as the setting asks for.
    EXPECT_EQ(app.population.balls[0]->circles.size(), 2u);
    EXPECT_EQ(app.population.nbBallsCreated, 1);

    // The same x or the same y as the last first-pad ball: nothing.
    EXPECT_EQ(app.handle(floats("/pad/1", {0.25f, 0.5f})), "");
    // The first value differs, so y moves, but the second still gives x = 512; one equal
    // coordinate is enough to drop the touch.
    EXPECT_EQ(app.handle(floats("/pad/1", {0.9f, 0.5f})), "");
    // Here y = 576 is the repeated one. The message comes through another address, so both
    // addresses share one last position.
    EXPECT_EQ(app.handle(floats("/1/multixy1/1", {0.25f, 0.1f})), "");
    EXPECT_EQ(app.population.balls.size(), 1u);

    // The second pad has no filter and no rings.
    for (int i = 0; i < 3; ++i) app.handle(floats("/pad/2", {0.25f, 0.5f}));
    // One ball from the first pad plus three from the second, although those three touches are
    // identical.
    ASSERT_EQ(app.population.balls.size(), 4u);
    // The ring setting is still 2 here, so it is the pad that decides.
    EXPECT_TRUE(app.population.balls[3]->circles.empty());
    EXPECT_EQ(app.population.balls[3]->getPosition(), ofVec3f(512, 576, 40));

    // A bare second-pad message spawns at the bottom-left corner.
    app.handle(floats("/1/multixy/2", {}));
    // Missing arguments count as 0: x = 1024 * 0 = 0 and y = 768 * (1 - 0) = 768.
    EXPECT_EQ(app.population.balls.back()->getPosition(), ofVec3f(0, 768, 40));
}

TEST(ControlMessages, FirstPadAtTheStartPositionIsDropped) {
    // The filter compares with (0, 0) before any touch. A second value of 0 gives x = 0, and a
    // first value of 1 gives y = 768 * (1 - 1) = 0, so both touches below are taken as repeats.
    ControlledApp app;
    EXPECT_EQ(app.handle(floats("/pad/1", {0.5f, 0})), "");  // x = 0 repeats the start position
    EXPECT_EQ(app.handle(floats("/pad/1", {1, 0.5f})), "");   // y = 0 likewise
    EXPECT_TRUE(app.population.balls.empty());
}

TEST(ControlMessages, FadersActOnEveryLiveBall) {
    ofSeedRandom(4);
    ControlledApp app;
    app.settings.nbCircles = 2;
    // The order fixes the indices used below: ball 0 comes from the second pad and has no rings,
    // ball 1 comes from the first pad and has two.
    app.handle(floats("/pad/2", {0.5f, 0.5f}));
    app.handle(floats("/pad/1", {0.3f, 0.3f}));
    app.handle(floats("/1/ringFader/2", {0.5f}));
    // The width runs from 2 at the bottom of the fader, and halfway up it is 11. A ball that
    // already exists must take the new width, not just those spawned later.
    EXPECT_EQ(app.population.balls[1]->circleWidth, 11);
    app.handle(floats("/brightness/1", {0}));
    EXPECT_EQ(app.population.balls[0]->brightness, 0);
    // The lines about live objects come before the setting's own line and show the whole part,
    // 127, while the setting keeps 127.5.
    EXPECT_EQ(
        app.handle(floats("/brightness/3", {0.5f})),
        "brightness dans cercle127\nbrightness dans balle127\nbrightness dans cercle127\nbrightness dans balle127\n"
        "circle brightness : 127.5\n");
    // This switch acts on a bare message, unlike /toggleLink, which ignores one.
    app.handle(floats("/toggleCircles", {}));
    EXPECT_TRUE(app.population.balls[1]->circles.empty());
    // The ball's own count must drop to zero together with its list of rings.
    EXPECT_EQ(app.population.balls[1]->nbCircles, 0);
}

TEST(ControlMessages, CameraSwitchAndFlight) {
    ControlledApp app;
    // Sets the position that the camera reports when it is switched on below.
    app.handle(floats("/xyPos", {0.5f, 0.25f}));
    EXPECT_EQ(app.handle(floats("/toggleCam", {1})), "cam enabled @ 0.5, 0.25, 0 viewing 0, 0, 0\n");
    // The flight starts only because the camera is on; with it off, the same message prints
    // nothing and moves nothing.
    EXPECT_EQ(app.handle(floats("/camMove", {1})), "camera Running\n");
    EXPECT_TRUE(app.flight.cameraMoving);
    EXPECT_EQ(app.handle(floats("/toggleCam", {1})), "cam disabled\n");
    EXPECT_TRUE(app.flight.cameraMoving);  // kept, without effect while the camera is off
    EXPECT_EQ(app.handle(floats("/toggleCam", {1})), "cam enabled @ 0.5, 0.25, 0 viewing 0, 0, 0\n");
    EXPECT_FALSE(app.flight.cameraMoving);  // switching on again stops the flight
    // Neither the switching nor the flight has altered the position set at the start.
    EXPECT_EQ(app.settings.camPositionStep, ofVec3f(0.5f, 0.25f, 0));
    // NaN equals nothing and infinity is not 1, so both count as a stop and not as a refused
    // number, unlike on /camSpeed.
    for (const float notOne : {notANumber, infinity}) {
        // Each round starts the flight anew, as the one before ended it; the camera is still on
        // from the last switch.
        app.handle(floats("/camMove", {1}));
        ASSERT_TRUE(app.flight.cameraMoving);
        EXPECT_EQ(app.handle(floats("/camMove", {notOne})), "camera Stoped\n") << "a value that is not 1 stops";
        EXPECT_FALSE(app.flight.cameraMoving);
    }
}
