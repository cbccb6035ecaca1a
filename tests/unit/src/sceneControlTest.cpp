/*
 * Drives scenes through the same OSC messages and keys a performer uses: saving to a slot,
 * recalling it and morphing to it. ScenedApp supplies an application with known upper ends and
 * returns what each message or key printed, so the tests check the printed lines along with the
 * settings. The rows from sceneRows() let a test compare the saved values in one loop. The first
 * test covers the arithmetic a recall rests on, turning a value into a fader position and back
 * without loss.
 */
#include "StagedApp.h"
#include "SceneSupport.h"
#include "TestSupport.h"
#include "faderPosition.h"
#include "files/ofFileUtils.h"
#include "math/ofMath.h"
#include "sceneRows.h"
#include "testApp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// An application with a typical setup file's settings (upper ends unlike one another), not set up, its data
// folder its own.
struct ScenedApp : testApp {
    // The order matters at the end: the data root is moved to this object's own folder before
    // scenes.load(), so the scenes are looked for there and not in a folder shared with another
    // test.
    ScenedApp() {
        stageApp(*this);
        config.maxCircles = 12;
        config.maxCircleWidth = 34;
        config.maxCircleIncrease = 50;
        config.profondeurZ = 300;
        settings.restoreStartValues();
        ofSetDataPathRoot(folder.path().string());
        scenes.load();
    }

    // Returns what the message printed. Only one capture may be open at a time, so it must not be
    // called while another is running.
    std::string handle(const ofxOscMessage& message) {
        ::testing::internal::CaptureStdout();
        handleControlMessage(message);
        return ::testing::internal::GetCapturedStdout();
    }

    std::string press(int key) {
        ::testing::internal::CaptureStdout();
        keyPressed(key);
        return ::testing::internal::GetCapturedStdout();
    }

    ScratchFolder folder;
};

ofxOscMessage message(const std::string& address) {
    ofxOscMessage made;
    made.setAddress(address);
    return made;
}

ofxOscMessage withInt(const std::string& address, int value) {
    ofxOscMessage made = message(address);
    made.addIntArg(value);
    return made;
}

ofxOscMessage withFloats(const std::string& address, std::initializer_list<float> values) {
    ofxOscMessage made = message(address);
    for (const float value : values) made.addFloatArg(value);
    return made;
}

// Builds the line a setting is expected to print, using a stream's default number format:
// line("Zpos :", 42) gives "Zpos :42" and a newline.
template <typename T>
std::string line(const std::string& label, T value) {
    std::ostringstream text;
    text << label << value << "\n";
    return text.str();
}

}  // namespace

// Turns a random position into a value, asks faderPositionFor for a position and maps that back.
// The comparison is exact, with no tolerance, since a recall must restore the very value that was
// saved.
TEST(FaderPosition, EveryValueAFaderGivesComesBackFromItsPosition) {
    ScenedApp app;
    for (const ControlRow* row : sceneRows()) {
        if (isSwitch(*row)) continue;
        SCOPED_TRACE(row->address);
        const float high = controlHigh(*row, app.config);
        for (int i = 0; i <= 4000; ++i) {
            // The range reaches half a span past both ends, and the mapping does not clamp, so
            // values beyond a fader's ends must survive too.
            const float position = ofRandom(-0.5f, 1.5f);
            const float value = ofMap(position, 0, 1, row->low, high, false);
            // Whole settings drop their fraction towards zero. On a row from 0 to 255, position
            // 0.5 gives 127.5 and so 127; the position handed back must then map to at least 127,
            // because a hair less would be cut to 126.
            const float wanted = row->wholeSetting ? std::trunc(value) : value;
            const float back = ofMap(faderPositionFor(*row, app.config, wanted), 0, 1, row->low, high, false);
            ASSERT_EQ(row->wholeSetting ? std::trunc(back) : back, wanted) << "from position " << position;
        }
    }
}

TEST(SceneControl, ARecallSetsEverySavedValueExactlyThroughTheFadersOwnLines) {
    ScenedApp app;
    app.settings = unusualScene();
    EXPECT_EQ(app.handle(withInt("/scene/save", 3)), "scene 3 saved\n");
    app.settings.restoreStartValues();
    // The start value of this switch is true, so it is set to the saved value by hand. The recall
    // then has no reason to press it, while the links switch still differs and must be pressed.
    app.settings.curvedLinks = false;
    // The slot is sent as a float here and as an integer when saving: a float is accepted as long
    // as it is whole.
    const std::string said = app.handle(withFloats("/scene/recall", {3}));
    const PerformerSettings saved = unusualScene();
    for (const ControlRow* row : sceneRows()) {
        EXPECT_EQ(sceneValue(*row, app.settings), sceneValue(*row, saved)) << row->address;
    }
    // rfind with position 0 looks only at the start of the text, so this line must be printed
    // before those of the faders.
    EXPECT_EQ(said.rfind("scene 3 recalled\n", 0), 0u) << said;
    for (const std::string& printed :
         {line("lifeSpeed :", saved.lifeSpeed), line("noiseFactor :", saved.noiseFactor), line("Zpos :", saved.zPos),
          line("nbCircles :", saved.nbCircles), line("CircleWidth :", saved.circleWidth),
          line("circleIncrease :", saved.circleSpacing), line("ball brightness : ", saved.ballBrightness),
          line("link brightness : ", saved.linkBrightness), line("circle brightness : ", saved.circleBrightness)}) {
        EXPECT_NE(said.find(printed), std::string::npos) << printed << " in " << said;
    }
    // Only the switch that must flip is pressed.
    EXPECT_NE(said.find("toggleLinks\n"), std::string::npos);
    EXPECT_EQ(said.find("toggleCurvedLinks"), std::string::npos);
}

// Each case on an application of its own: a refusal's line is written once a second at most.
TEST(SceneControl, BadSlotsAndTimesSayOneLineAndDoNothing) {
    const std::string badSlot = "the slot must be a whole number from 1 to 16";
    const std::string badTime = "ignored /scene/morph : the time must be a number from 0 to 600 seconds\n";
    struct Case {
        ofxOscMessage sent;
        std::string said;
    };
    // Holds the text "2", which names a filled slot, so a refusal can only come from the
    // argument's type.
    ofxOscMessage named = message("/scene/recall");
    named.addStringArg("2");
    // The slots just outside the range are 0 and 17, and 601 is just above the longest time. NaN
    // has cases of its own because it compares false with both ends of a range. The last case has
    // a good slot number and a good time, so only the empty scene is left to refuse it.
    const Case cases[] = {
        {message("/scene/recall"), "ignored /scene/recall : " + badSlot + "\n"},
        {named, "ignored /scene/recall : " + badSlot + "\n"},
        {withInt("/scene/recall", 0), "ignored /scene/recall : " + badSlot + "\n"},
        {withInt("/scene/recall", 17), "ignored /scene/recall : " + badSlot + "\n"},
        {withFloats("/scene/recall", {2.5f}), "ignored /scene/recall : " + badSlot + "\n"},
        {withFloats("/scene/recall", {NAN}), "ignored /scene/recall : " + badSlot + "\n"},
        {withInt("/scene/recall", 5), "ignored /scene/recall : scene 5 is empty\n"},
        {withInt("/scene/save", -1), "ignored /scene/save : " + badSlot + "\n"},
        {withInt("/scene/morph", 2), badTime},
        {withFloats("/scene/morph", {2, -1}), badTime},
        {withFloats("/scene/morph", {2, 601}), badTime},
        {withFloats("/scene/morph", {2, NAN}), badTime},
        {withFloats("/scene/morph", {5, 1}), "ignored /scene/morph : scene 5 is empty\n"},
    };
    for (const Case& c : cases) {
        ScenedApp app;
        app.settings = unusualScene();
        // Slot 2 is filled so that the morphs to it are refused for their time and not for an
        // empty scene.
        app.handle(withInt("/scene/save", 2));
        app.settings.restoreStartValues();
        const PerformerSettings before = app.settings;
        EXPECT_EQ(app.handle(c.sent), c.said);
        EXPECT_FALSE(app.sceneMorph.running());
        // at() takes the slot number itself: slot 2 was filled above, and slot 1 must still be
        // empty.
        EXPECT_EQ(app.scenes.at(1), nullptr);
        for (const ControlRow* row : sceneRows()) {
            EXPECT_EQ(sceneValue(*row, app.settings), sceneValue(*row, before)) << row->address;
        }
    }
}

TEST(SceneControl, AMorphStartsWithOneLineAndFKeysRecallAfterTheirKeyLine) {
    ScenedApp app;
    app.settings = unusualScene();
    app.handle(withInt("/scene/save", 1));
    app.settings.restoreStartValues();
    // The time is well above zero, so the morph is still running when the recall below arrives.
    EXPECT_EQ(app.handle(withFloats("/scene/morph", {1, 2.5f})), "morph to scene 1 over 2.5 s\n");
    EXPECT_TRUE(app.sceneMorph.running());

    // The slot is the key code less 256: 257 recalls scene 1 and 264 recalls scene 8. Code 265
    // lies past the last of these keys and prints its key line alone.
    const std::string said = app.press(257);  // F1
    EXPECT_EQ(said.rfind("key pressed : 257\nscene 1 recalled\n", 0), 0u) << said;
    EXPECT_FALSE(app.sceneMorph.running()) << "a recall ends the morph";
    EXPECT_EQ(app.settings.lifeSpeed, 0.9137f);
    EXPECT_EQ(app.press(264), "key pressed : 264\nignored /scene/recall : scene 8 is empty\n");  // F8
    EXPECT_EQ(app.press(265), "key pressed : 265\n");  // F9 recalls nothing
}

// Only a performer's move takes a fader from a morph: the sound's modulation and the tempo's sources leave it
// gliding to the scene.
TEST(SceneControl, OnlyAPerformersMoveTakesAFaderFromAMorph) {
    using QueuedBy = ofxOscMessage::QueuedBy;
    const PerformerSettings scene = unusualScene();
    // The same fader move is sent twice, differing only in who queued it; the flag says whether
    // the morph must let go of that fader.
    for (const auto& [queuedBy, released] :
         {std::pair{QueuedBy::Somebody, true}, std::pair{QueuedBy::Instrument, false}}) {
        SCOPED_TRACE(released ? "somebody's move" : "the instrument's move");
        ScenedApp app;
        app.settings = scene;
        app.handle(withInt("/scene/save", 1));
        app.settings.restoreStartValues();
        // With a time of 0 the single step below takes the morph all the way to the scene, so the
        // results can be compared with the saved values.
        app.handle(withFloats("/scene/morph", {1, 0}));
        std::vector<ofxOscMessage> moved{withFloats("/brightness/3", {0.2f})};
        // Marked before the message is queued, since the receiver is handed the whole list on the
        // next line.
        moved[0].setQueuedBy(queuedBy);
        app.oscReceiver.enqueue(moved);
        ::testing::internal::CaptureStdout();
        // The message is handled before the morph steps, so a released fader is already out of the
        // morph when the step writes its values.
        app.receiveOscMessage();
        app.stepSceneMorph();
        ::testing::internal::GetCapturedStdout();
        // A released fader keeps the performer's value, 0.2 of 255, which is 51. Otherwise the
        // step overwrites that with the scene's own brightness.
        EXPECT_FLOAT_EQ(app.settings.circleBrightness, released ? 0.2f * 255 : scene.circleBrightness);
        EXPECT_EQ(app.settings.lifeSpeed, scene.lifeSpeed) << "the other faders glide on";
    }
}
