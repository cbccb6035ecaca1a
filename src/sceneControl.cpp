// Scenes played through the control path: saved from the stage's settings, recalled at once or morphed to, each
// change dispatched as the control messages of the faders and switches it moves, so a recording holds it.
#include "testApp.h"

#include "base/ofLog.h"
#include "faderPosition.h"
#include "files/ofFileUtils.h"
#include "sceneRows.h"

#include <cmath>
#include <iostream>

namespace {

constexpr float longestMorphSeconds = 600;

// A whole number from the message's argument at `index`, sent as an int or as a float; false when it is neither.
bool wholeArgument(const ofxOscMessage& message, int index, int& value) {
    if (message.getNumArgs() <= index) return false;
    if (message.getArgType(index) == OFXOSC_TYPE_INT32) {
        value = message.getArgAsInt32(index);
        return true;
    }
    if (message.getArgType(index) != OFXOSC_TYPE_FLOAT) return false;
    const float number = message.getArgAsFloat(index);
    if (!(std::fabs(number) <= 1e6f) || number != std::floor(number)) return false;
    value = static_cast<int>(number);
    return true;
}

// The morph's time in argument 1, an int or a float; -1 when there is none.
float secondsArgument(const ofxOscMessage& message) {
    if (message.getNumArgs() < 2) return -1;
    if (message.getArgType(1) == OFXOSC_TYPE_INT32) return static_cast<float>(message.getArgAsInt32(1));
    return message.getArgType(1) == OFXOSC_TYPE_FLOAT ? message.getArgAsFloat(1) : -1;
}

}  // namespace

void testApp::setupScenes() {
    if (!scenes.loaded()) scenes.load();
    sceneMorph.cancel();
    publishScenes();
}

// The slot the message names, 0 after its line when it names none.
int testApp::sceneSlotOf(const ofxOscMessage& message) {
    int slot = 0;
    if (wholeArgument(message, 0, slot) && Scenes::isSlot(slot)) return slot;
    ignoredLines_.report(message.getAddress(), "the slot must be a whole number from 1 to 16");
    return 0;
}

// The scene the message names and its slot, null after its line when there is none.
const PerformerSettings* testApp::sceneOf(const ofxOscMessage& message, int& slot) {
    slot = sceneSlotOf(message);
    if (!slot) return nullptr;
    const PerformerSettings* scene = scenes.at(slot);
    if (!scene) ignoredLines_.report(message.getAddress(), "scene " + std::to_string(slot) + " is empty");
    return scene;
}

// A replayed scene message does nothing: what it did is in the recording, as the controls it moved.
void testApp::saveScene(const ofxOscMessage& message) {
    if (takingReplayed_) return;
    const int slot = sceneSlotOf(message);
    if (!slot) return;
    scenes.save(slot, settings);
    std::cout << "scene " << slot << " saved" << std::endl;
    publishScenes();
}

// Once a frame, after its messages: a controller sending saves without end costs one write a frame.
void testApp::writeSavedScenes() {
    std::string error;
    if (!scenes.writeSaved(error)) {
        ofLogError("scenes") << "cannot write the scenes to " << ofToDataPath(Scenes::fileName) << ": " << error
                             << "; they are kept for this run only";
    }
}

void testApp::recallScene(const ofxOscMessage& message) {
    if (takingReplayed_) return;
    int slot = 0;
    const PerformerSettings* found = sceneOf(message, slot);
    if (!found) return;
    const PerformerSettings scene = *found;
    sceneMorph.cancel();
    currentScene_ = slot;
    std::cout << "scene " << currentScene_ << " recalled" << std::endl;
    for (const ControlRow* row : sceneRows()) {
        if (isSwitch(*row)) flipSwitchTo(*row, scene.*row->switchSetting);
        else moveFaderTo(*row, sceneValue(*row, scene));
    }
    publishScenes();
}

void testApp::morphToScene(const ofxOscMessage& message) {
    if (takingReplayed_) return;
    int slot = 0;
    const PerformerSettings* scene = sceneOf(message, slot);
    if (!scene) return;
    const float seconds = secondsArgument(message);
    if (!(seconds >= 0 && seconds <= longestMorphSeconds)) {
        return ignoredLines_.report(message.getAddress(), "the time must be a number from 0 to 600 seconds");
    }
    currentScene_ = slot;
    std::cout << "morph to scene " << currentScene_ << " over " << seconds << " s" << std::endl;
    sceneMorph.start(settings, *scene, seconds, SceneMorph::Clock::now());
    publishScenes();
}

void testApp::stepSceneMorph() {
    if (!sceneMorph.running()) return;
    for (const SceneMove& move : sceneMorph.step(SceneMorph::Clock::now())) {
        if (isSwitch(*move.row)) flipSwitchTo(*move.row, move.value != 0);
        else moveFaderTo(*move.row, move.value);
    }
}

// F1..F8: the recall enters as a control message, so the recording holds it with what it did; a replayed key's
// recall is in the recording already.
void testApp::recallSceneByKey(int slot) {
    if (performance.inputIsReplayed()) return;
    ofxOscMessage message;
    message.setAddress("/scene/recall");
    message.addIntArg(slot);
    takeMessage(message);
}

void testApp::moveFaderTo(const ControlRow& row, float value) {
    dispatchFromScene(row.address, faderPositionFor(row, config, value));
}

// A button flips its switch, so it is pressed only when the switch is not already where the scene wants it.
void testApp::flipSwitchTo(const ControlRow& row, bool on) {
    if (settings.*row.switchSetting != on) dispatchFromScene(row.address, 1);
}

// As a controller's message would be handled and recorded; the morph does not take it for the performer's move.
void testApp::dispatchFromScene(const std::string& address, float value) {
    sceneMessage_.clear();
    sceneMessage_.setAddress(address);
    sceneMessage_.addFloatArg(value);
    performance.messageHandled(sceneMessage_);
    handleControlMessage(sceneMessage_);
}

// The pages' scenes panel: which slots hold a scene and the one last recalled or morphed to. Only the pages are
// told: the controllers see what they saw before.
void testApp::publishScenes() {
    ofxOscMessage slots;
    slots.setAddress("/scene/slots");
    for (int slot = 1; slot <= Scenes::slotCount; ++slot) slots.addIntArg(scenes.at(slot) ? 1 : 0);
    webSurface.publish(slots);
    ofxOscMessage current;
    current.setAddress("/scene/current");
    current.addIntArg(currentScene_);
    webSurface.publish(current);
}
