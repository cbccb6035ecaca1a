// Control messages: the receive loop, and one handler per kind of control of the control table.
#include "testApp.h"

#include "app/ofAppRunner.h"
#include "base/ofUtils.h"
#include "controlTable.h"
#include "math/ofMath.h"

#include <cmath>
#include <iostream>

namespace {

// Float to int towards zero, refusing what an int cannot hold (NaN, infinities, huge values).
bool truncateToInt(float value, int& result) {
    constexpr float limit = 2147483520.0f;  // largest float below 2^31
    if (!(std::fabs(value) <= limit)) return false;
    result = static_cast<int>(value);
    return true;
}

bool fitsInt(float value) {
    int ignored = 0;
    return truncateToInt(value, ignored);
}

bool isSpawn(const ofxOscMessage& message) {
    const ControlRow* row = findControl(message.getAddress());
    return row && row->kind == ControlKind::Spawn;
}

template <typename T>
void printLabelled(const std::string& label, const T& value) {
    if (!label.empty()) std::cout << label << value << std::endl;
}

}  // namespace

// The stage's capacity for the frame comes first, then the replayed messages of the frame, then the pads held for
// this frame's beat, then those received live. The capacity is learned from the frame times, which a replay does not
// share, so the recording holds it and a replay takes it from there. A live spawn over the frame's cap is dropped
// here, before it is recorded; one held for the beat is recorded in the frame it acts.
void testApp::receiveOscMessage() {
    population.spawnGuard.frameBegins(SpawnGuard::Clock::now(), population.balls.size());
    if (const auto capacity = performance.stageCapacity(ofGetFrameNum(), population.spawnGuard.capacity())) {
        population.capacity = capacity;
    }
    takingReplayed_ = true;
    for (const ofxOscMessage* message : performance.replayedMessages(ofGetFrameNum())) takeMessage(*message);
    takingReplayed_ = false;
    releaseHeldPads();
    ofxOscMessage message;
    while (oscReceiver.getNextMessage(message)) {
        if (message.queuedBy() == ofxOscMessage::QueuedBy::Somebody) handBack();
        // The autopilot's messages queued before a touch handed back in this drain are dropped with it.
        else if (message.queuedBy() == ofxOscMessage::QueuedBy::Autopilot && !autopilot.playing()) continue;
        if (!isSpawn(message)) takeMessage(message);
        else if (!holdForBeat(message)) takeLiveSpawn(message);
    }
}

void testApp::takeLiveSpawn(const ofxOscMessage& message) {
    if (population.spawnGuard.admitLive()) takeMessage(message);
}

void testApp::handBack() {
    if (autopilot.touched(Autopilot::Clock::now())) sceneMorph.cancel();
}

// A control the performer moves during a morph leaves the morph; the instrument's own moves (the sound's
// modulation, the tempo's sources) and the autopilot's leave it gliding.
void testApp::takeMessage(const ofxOscMessage& message) {
    if (message.queuedBy() == ofxOscMessage::QueuedBy::Somebody) sceneMorph.release(message.getAddress());
    performance.messageHandled(message);
    handleControlMessage(message);
}

void testApp::handleControlMessage(const ofxOscMessage& message) {
    const std::string& address = message.getAddress();
    const ControlRow* row = findControl(address);
    if (!row) {
        // The address is a peer's: printed with its control characters escaped.
        std::cout << "I don't know this message :" << ofEscapeControls(address) << " : " << message.getArgAsFloat(0)
                  << std::endl;
        return;
    }
    switch (row->kind) {
        case ControlKind::Fader: moveFader(*row, message.getArgAsFloat(0)); break;
        case ControlKind::TruncatedFader: moveTruncatedFader(*row, message.getArgAsFloat(0)); break;
        case ControlKind::Button: pressButton(*row, message.getArgAsFloat(0)); break;
        case ControlKind::Spawn: padSpawn(message, row->pad == 1); break;
        case ControlKind::Camera: setCameraValue(*row, message.getArgAsFloat(0)); break;
        case ControlKind::Named: (this->*row->handler)(message); break;
    }
}

void testApp::moveFader(const ControlRow& row, float position) {
    const float mapped = ofMap(position, 0, 1, row.low, controlHigh(row, config), false);
    if (row.fitsInt && !fitsInt(mapped)) return ignoredLines_.report(row.address, "value out of range");
    if (!std::isfinite(mapped)) return ignoredLines_.report(row.address, "value is not a finite number");
    settings.*row.realSetting = mapped;
    if (row.effect && !row.printBeforeEffect) (this->*row.effect)();
    printLabelled(row.label, settings.*row.realSetting);
    if (row.effect && row.printBeforeEffect) (this->*row.effect)();
}

void testApp::moveTruncatedFader(const ControlRow& row, float position) {
    int value = 0;
    const float mapped = ofMap(position, 0, 1, row.low, controlHigh(row, config), false);
    if (!truncateToInt(mapped, value) || value < row.least || value > row.most) {
        return ignoredLines_.report(row.address, "value out of range");
    }
    settings.*row.wholeSetting = value;
    printLabelled(row.label, value);
}

void testApp::pressButton(const ControlRow& row, float value) {
    if (value != 1) return;
    printLabelled(row.label, "");
    if (row.switchSetting) settings.*row.switchSetting = !(settings.*row.switchSetting);
    if (row.effect) (this->*row.effect)();
}

void testApp::setCameraValue(const ControlRow& row, float v) {
    if (!std::isfinite(v)) return ignoredLines_.report(row.address, "value is not a finite number");
    float& setting = row.realSetting ? settings.*row.realSetting : (settings.*row.vectorSetting)[row.axis];
    setting = v;
    printLabelled(row.label, v);
}

void testApp::padSpawn(const ofxOscMessage& message, bool firstPad) {
    const float width = static_cast<float>(ofGetWidth());
    const float height = static_cast<float>(ofGetHeight());
    const float x = message.getArgAsFloat(1) * width;
    const float y = height - message.getArgAsFloat(0) * height;
    int pixelX = 0, pixelY = 0, pixelZ = 0;
    if (!truncateToInt(x, pixelX) || !truncateToInt(y, pixelY) || !truncateToInt(settings.zPos, pixelZ)) {
        ignoredLines_.report(message.getAddress(), "position is not a usable number, no ball spawned");
        return;
    }
    if (firstPad) {
        if (x == lastPadPosition.x || y == lastPadPosition.y) return;
        lastPadPosition = ofVec2f(x, y);
    }
    const bool spawned = spawnBall(pixelX, pixelY, pixelZ, SpawnImage::OfVoice,
                                   firstPad ? SpawnRings::Current : SpawnRings::None) != nullptr;
    if (firstPad && spawned) peers.sendNewBall(population.nbBallsCreated);
}

void testApp::applyRingWidth() {
    for (const auto& ball : population.balls) ball->setCircleWidth(settings.circleWidth);
}

void testApp::applyBallBrightness() {
    for (const auto& ball : population.balls) ball->setBrightness(settings.ballBrightness);
}

void testApp::applyLinkBrightness() { linkColor.setBrightness(settings.linkBrightness); }

void testApp::applyRingBrightness() {
    for (const auto& ball : population.balls) ball->setCircleBrightness(static_cast<int>(settings.circleBrightness));
}

void testApp::removeAllRings(const ofxOscMessage&) {
    for (const auto& ball : population.balls) ball->removeCircles();
}

void testApp::resetFromController(const ofxOscMessage&) {
    std::cout << "all ball  unloaded" << std::endl;
    resetScene();
}

void testApp::setCameraPositionStep(const ofxOscMessage& message) { setCameraPair(message, settings.camPositionStep); }

void testApp::setCameraLookAtStep(const ofxOscMessage& message) { setCameraPair(message, settings.camLookAtStep); }

void testApp::setCameraPair(const ofxOscMessage& message, ofVec3f& step) {
    const float x = message.getArgAsFloat(0), y = message.getArgAsFloat(1);
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return ignoredLines_.report(message.getAddress(), "value is not a finite number");
    }
    step.x = x;
    step.y = y;
}

void testApp::toggleCamera() {
    settings.cameraEnabled = !settings.cameraEnabled;
    if (!settings.cameraEnabled) {
        std::cout << "cam disabled" << std::endl;
        return;
    }
    flight.switchOn();
    std::cout << "cam enabled @ " << settings.camPositionStep << " viewing " << settings.camLookAtStep << std::endl;
    peers.sendToController(cameraAddress::xyPos, 2);
    peers.sendToController(cameraAddress::xyLookat, 2);
    peers.sendToController(cameraAddress::zPos, 1);
    peers.sendToController(cameraAddress::zLookat, 2);
    peers.sendToController(cameraAddress::camMove, 1);
}

// Any value but exactly 1, NaN included, stops the flight.
void testApp::switchFlight(const ofxOscMessage& message) {
    if (message.getArgAsFloat(0) == 1) {
        if (settings.cameraEnabled) {
            std::cout << "camera Running" << std::endl;
            flight.cameraMoving = true;
        } else {
            peers.sendToController(cameraAddress::camMove, 1);
        }
        return;
    }
    flight.cameraMoving = false;
    std::cout << "camera Stoped" << std::endl;
    peers.sendToController(cameraAddress::camSpeed, 1);
}
