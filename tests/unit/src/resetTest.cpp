/*
 * Plays a scene into a running application, resets it and checks which values go back to their
 * start and which stay. The fixture sets up a whole testApp from a scratch folder, and playScene
 * moves the settings away from what a reset gives, so a field the reset skips shows up as a failed
 * comparison. The remaining tests are about time: a pad queued for the beat must be dropped with
 * the stage, and starting over must leave the tempo clock in step with a newly made one. What the
 * application prints is captured and thrown away.
 */
#include "OscTestSupport.h"
#include "files/ofFileUtils.h"
#include "share/ofFrameShareSettings.h"
#include "testApp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// An application set up from a small setup file on a free port, frames not shared, then played into a
// scene where every setting differs from its start value.
class SceneReset : public ::testing::Test {
protected:
    void SetUp() override {
        ofFrameShareSettings noSharing;
        noSharing.enabled = false;
        app.syphonServer.setSettings(noSharing);
        // The stream is a temporary, so the file is flushed and closed when this statement ends,
        // before setup() needs it.
        std::ofstream(folder_.file("config.xml"))
            << "<config><path>images</path><maxCircles>10</maxCircles><osc><receivePort>"
            << osctest::freeUdpPort()
            << "</receivePort><sendPort>9</sendPort><sendIp>127.0.0.1</sendIp><controlerIp>127.0.0.1</controlerIp>"
               "<controlerPort>9</controlerPort></osc><textures><image>a.png</image><end/></textures></config>";
        // The data root must point at the scratch folder before setup() runs, or the file just
        // written would not be the one found.
        ofSetDataPathRoot(folder_.path().string());
        quietly([this] { app.setup(); });
    }

    // GoogleTest allows one capture of standard output at a time, so calls must not be nested: an
    // action may use app, but not quietly or playScene. The action must also return normally,
    // because the line after it ends the capture.
    static void quietly(const std::function<void()>& action) {
        ::testing::internal::CaptureStdout();
        action();
        ::testing::internal::GetCapturedStdout();
    }

    // Runs again before each reset, since the reset before it has put the settings back and a
    // second one would otherwise have nothing to prove.
    void playScene() {
        quietly([this] {
            app.spawnBall(100, 100, 0, testApp::SpawnImage::First, testApp::SpawnRings::Current);
            app.population.addPermanentBalls(app.config);
        });
        app.settings.noiseFactor = 7;
        app.settings.lifeSpeed = 0.97f;
        app.settings.circleWidth = 3;
        app.settings.circleSpacing = 11;
        app.settings.nbCircles = 4;
        app.settings.curvedLinks = false;
        app.settings.linkCurve = 0.3f;
        app.linkCurveRandom = 0.2f;
        app.settings.linkAmpl = -0.4f;
        app.settings.showLinks = false;
        app.settings.linkBrightness = 12;
        app.settings.circleBrightness = 99;
        app.settings.ballBrightness = 33;
        app.settings.cameraEnabled = true;
        // From here on the values are ones a reset must leave alone. The camera is split between
        // the two groups: cameraEnabled above goes back to false, while its steps, its speed and
        // cameraMoving stay.
        app.settings.zPos = 42;
        app.lastPadPosition = ofVec2f(0.3f, 0.6f);
        app.linkColor = ofColor(1, 2, 3, 4);
        app.settings.camPositionStep = ofVec3f(1, 2, 3);
        app.settings.camLookAtStep = ofVec3f(4, 5, 6);
        app.settings.camSpeed = 0.5f;
        app.flight.cameraMoving = true;
    }

    // Declared before app, so it is destroyed after it and the data folder object outlives the
    // application.
    ScratchFolder folder_{"lumen-reset"};
    testApp app;
};

TEST_F(SceneReset, RestoresTheStartValuesAndKeepsTheRest) {
    // The three ways to ask for a reset must have the same effect, so they share one list of
    // checks and one application.
    const std::pair<const char*, std::function<void(testApp&)>> resets[] = {
        {"key r", [](testApp& a) { a.keyPressed('r'); }},
        {"key R", [](testApp& a) { a.keyPressed('R'); }},
        {"/reset", [](testApp& a) {
             ofxOscMessage reset;
             reset.setAddress("/reset");
             reset.addFloatArg(1);
             a.handleControlMessage(reset);
         }},
    };
    for (const auto& [name, reset] : resets) {
        playScene();
        // Both are taken after the scene is played and before the reset. The plain auto makes a
        // copy of permanentBalls, so the later comparison is with the earlier contents, not with
        // the list itself.
        const int created = app.population.nbBallsCreated;
        const auto permanent = app.population.permanentBalls;
        // The init-capture copies the function under its own name, because C++17 does not let a
        // lambda capture a structured binding directly.
        quietly([&, reset = reset] { reset(app); });
        SCOPED_TRACE(name);
        EXPECT_TRUE(app.population.balls.empty());
        EXPECT_EQ(app.settings.noiseFactor, 0);
        EXPECT_EQ(app.settings.lifeSpeed, 1.0f);
        EXPECT_EQ(app.settings.circleWidth, 0);
        EXPECT_EQ(app.settings.circleSpacing, 0);
        EXPECT_EQ(app.settings.nbCircles, 0);
        EXPECT_TRUE(app.settings.curvedLinks);
        EXPECT_EQ(app.settings.linkCurve, 0.1f);
        EXPECT_EQ(app.linkCurveRandom, 0.0f);
        EXPECT_EQ(app.settings.linkAmpl, 0.5f);
        EXPECT_TRUE(app.settings.showLinks);
        EXPECT_EQ(app.settings.linkBrightness, 255);
        EXPECT_EQ(app.settings.circleBrightness, 0);
        EXPECT_EQ(app.settings.ballBrightness, 255);
        EXPECT_FALSE(app.settings.cameraEnabled);

        // These expect the values from playScene, not start values: a reset that cleared
        // everything would fail here.
        EXPECT_EQ(app.settings.zPos, 42);
        EXPECT_EQ(app.lastPadPosition, ofVec2f(0.3f, 0.6f));
        EXPECT_EQ(app.linkColor, ofColor(1, 2, 3, 4));
        EXPECT_EQ(app.settings.camPositionStep, ofVec3f(1, 2, 3));
        EXPECT_EQ(app.settings.camLookAtStep, ofVec3f(4, 5, 6));
        EXPECT_EQ(app.settings.camSpeed, 0.5f);
        EXPECT_TRUE(app.flight.cameraMoving);
        EXPECT_EQ(app.population.permanentBalls, permanent);
        EXPECT_EQ(app.population.nbBallsCreated, created);
        // The reset keeps the permanent balls, so they are removed by hand; otherwise the next
        // pass's playScene would add more on top of them.
        app.population.permanentBalls.clear();
    }
}

// A pad waiting for the beat was played on the stage a reset clears: it never spawns on the new one.
TEST_F(SceneReset, DropsThePadsWaitingForTheBeat) {
    app.settings.quantise = 1;
    std::vector<ofxOscMessage> pad(1);
    pad[0].setAddress("/pad/2");
    pad[0].addFloatArg(0.5f);
    pad[0].addFloatArg(0.5f);
    app.oscReceiver.enqueue(pad);
    quietly([this] { app.receiveOscMessage(); });
    // Without this check the test could pass for the wrong reason: a ball spawned at once would be
    // cleared by the reset, and the queue would never be tried.
    ASSERT_TRUE(app.population.balls.empty()) << "the pad waits for the next beat";
    quietly([this] {
        app.keyPressed('r');
        // Each frame moves the clock first and then lets the application handle its messages, so a
        // pad that outlived the reset would have 60 frames in which to spawn.
        for (int frame = 0; frame < 60; ++frame) {
            app.tempo.clock.advanceFrame();
            app.receiveOscMessage();
        }
    });
    EXPECT_TRUE(app.population.balls.empty());
}

// Each pass of a looped show counts the beats from where the first pass did, whatever the last pass left.
TEST_F(SceneReset, StartingOverStartsTheTempoClockAfresh) {
    TempoClock fresh;
    // Three parts of the clock's state are disturbed before starting over: its tempo, its place in
    // the beat (50 frames on) and whether it runs.
    ASSERT_TRUE(app.tempo.clock.setBpm(97));
    for (int frame = 0; frame < 50; ++frame) app.tempo.clock.advanceFrame();
    app.tempo.clock.stop();
    quietly([this] { app.startOver(); });
    EXPECT_EQ(app.tempo.clock.bpm(), fresh.bpm());
    EXPECT_TRUE(app.tempo.clock.running());
    // Both clocks advance once per pass and are compared after each step. The assertions stop at
    // the first difference, and the trace gives the frame it happened on.
    for (int frame = 0; frame < 120; ++frame) {
        fresh.advanceFrame();
        app.tempo.clock.advanceFrame();
        SCOPED_TRACE(frame);
        ASSERT_EQ(app.tempo.clock.beat(), fresh.beat());
        ASSERT_EQ(app.tempo.clock.frameSignals().beatPulse, fresh.frameSignals().beatPulse);
        ASSERT_EQ(app.tempo.clock.frameSignals().barPulse, fresh.frameSignals().barPulse);
    }
}

}  // namespace
