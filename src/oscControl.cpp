#include "testApp.h"

#include "app/ofAppRunner.h"
#include "math/ofMath.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <iostream>
#include <limits>

namespace {

// Float to int towards zero, refusing what an int cannot hold (NaN, infinities, huge values).
bool truncateToInt(float value, int& result) {
    constexpr float limit = 2147483520.0f;  // largest float below 2^31
    if (!(std::fabs(value) <= limit)) return false;
    result = static_cast<int>(value);
    return true;
}

// Bounds that keep extrapolated ring settings within memory and within the int range of ring radii
// (ring count times spacing).
constexpr int mostRingsPerBall = 1000;
constexpr int largestRingSpacing = 1000000;

void reportIgnored(const std::string& address, const char* reason) {
    std::cout << "ignored " << address << " : " << reason << std::endl;
}

}  // namespace

void testApp::receiveOscMessage() {
    while (oscReceiver.hasWaitingMessages()) {
        oscReceiver.getNextMessage(&receivedMessage);
        handleControlMessage();
    }
}

float testApp::argument(int index) const { return receivedMessage.getArgAsFloat(index); }

void testApp::handleControlMessage() {
    const std::string& address = receivedMessage.getAddress();
    if (handleSpawnMessage(address) || handleFaderMessage(address) || handleButtonMessage(address) ||
        handleBrightnessMessage(address) || handleCameraMessage(address)) {
        return;
    }
    std::cout << "I don't know this message :" << address << " : " << argument(0) << std::endl;
}

bool testApp::handleSpawnMessage(const std::string& address) {
    if (address == "/pad/1" || address == "/1/multixy1/1") {
        padSpawn(true);
    } else if (address == "/pad/2" || address == "/1/multixy/2") {
        padSpawn(false);
    } else {
        return false;
    }
    return true;
}

void testApp::padSpawn(bool firstPad) {
    const float width = static_cast<float>(ofGetWidth());
    const float height = static_cast<float>(ofGetHeight());
    const float x = argument(1) * width;
    const float y = height - argument(0) * height;
    int pixelX = 0, pixelY = 0, pixelZ = 0;
    if (!truncateToInt(x, pixelX) || !truncateToInt(y, pixelY) || !truncateToInt(zPos, pixelZ)) {
        reportIgnored(receivedMessage.getAddress(), "position is not a usable number, no ball spawned");
        return;
    }
    if (firstPad) {
        if (x == lastPadPosition.x || y == lastPadPosition.y) return;
        lastPadPosition = ofVec2f(x, y);
    }
    spawnBall(pixelX, pixelY, pixelZ, SpawnImage::OfVoice, firstPad ? SpawnRings::Current : SpawnRings::None);
    if (firstPad) {
        ofxOscMessage announcement;
        announcement.setAddress("/newBall");
        announcement.addFloatArg(static_cast<float>(nbBallsCreated));
        soundSender.sendMessage(announcement);
    }
}

bool testApp::handleFaderMessage(const std::string& address) {
    static const std::string faders[] = {"/1/multifader1/1", "/1/multifader1/2", "/1/multifader1/3", "/1/ringFader/1",
                                         "/1/ringFader/2",   "/1/ringFader/3",   "/link/1",          "/link/2"};
    if (std::find(std::begin(faders), std::end(faders), address) == std::end(faders)) return false;
    const float v = argument(0);
    const auto setTruncated = [&](int& setting, float mapped, const char* label, int lowest = INT_MIN,
                                  int highest = INT_MAX) {
        int value = 0;
        if (!truncateToInt(mapped, value) || value < lowest || value > highest) {
            reportIgnored(address, "value out of range");
            return;
        }
        setting = value;
        std::cout << label << setting << std::endl;
    };
    const auto finite = [&](float value) {
        if (std::isfinite(value)) return true;
        reportIgnored(address, "value is not a finite number");
        return false;
    };

    if (address == "/1/multifader1/1") {
        const float mapped = ofMap(v, 0, 1, 0.9f, 1, false);
        if (!finite(mapped)) return true;
        lifeSpeed = mapped;
        std::cout << "lifeSpeed :" << lifeSpeed << std::endl;
    } else if (address == "/1/multifader1/2") {
        setTruncated(noiseFactor, ofMap(v, 0, 1, 0, 200, false), "noiseFactor :");
    } else if (address == "/1/multifader1/3") {
        const float mapped = ofMap(v, 0, 1, 0, static_cast<float>(profondeurZ), false);
        if (!finite(mapped)) return true;
        zPos = mapped;
        std::cout << "Zpos :" << zPos << std::endl;
    } else if (address == "/1/ringFader/1") {
        // Past the fader's ends the count extrapolates, but one message must not ask for rings without end.
        setTruncated(nbCircles, ofMap(v, 0, 1, 0, static_cast<float>(maxCircles), false), "nbCircles :", INT_MIN,
                     mostRingsPerBall);
    } else if (address == "/1/ringFader/2") {
        const float mapped = ofMap(v, 0, 1, 2, static_cast<float>(maxCircleWidth), false);
        int ringWidth = 0;
        if (!truncateToInt(mapped, ringWidth)) {
            reportIgnored(address, "value out of range");
            return true;
        }
        circleWidth = mapped;
        std::cout << "CircleWidth :" << circleWidth << std::endl;
        for (const auto& ball : balls) ball->setCircleWidth(circleWidth);
    } else if (address == "/1/ringFader/3") {
        setTruncated(circleSpacing, ofMap(v, 0, 1, 0, static_cast<float>(maxCircleIncrease), false),
                     "circleIncrease :", -largestRingSpacing, largestRingSpacing);
    } else if (address == "/link/1") {
        if (finite(v)) linkCurve = ofMap(v, 0, 1, 0, 0.5f, false);
    } else if (address == "/link/2") {
        if (finite(v)) linkAmpl = ofMap(v, 0, 1, 0, 0.5f, false);
    }
    return true;
}

bool testApp::handleButtonMessage(const std::string& address) {
    if (address == "/reset") {
        balls.clear();
        std::cout << "all ball  unloaded" << std::endl;
        setup();
    } else if (address == "/toggleLink") {
        if (argument(0) == 1) {
            std::cout << "toggleLinks" << std::endl;
            showLinks = !showLinks;
        }
    } else if (address == "/curvedLinks") {
        if (argument(0) == 1) {
            std::cout << "toggleCurvedLinks" << std::endl;
            curvedLinks = !curvedLinks;
        }
    } else if (address == "/toggleCircles") {
        for (const auto& ball : balls) ball->removeCircles();
    } else if (address == "/toggleCam") {
        toggleCamera();
    } else {
        return false;
    }
    return true;
}

bool testApp::handleBrightnessMessage(const std::string& address) {
    const bool brightnessAddress =
        address == "/brightness/1" || address == "/brightness/2" || address == "/brightness/3";
    if (!brightnessAddress) return false;
    const float level = ofMap(argument(0), 0, 1, 0, 255, false);
    int circleLevel = 0;
    if (!truncateToInt(level, circleLevel)) {
        reportIgnored(address, "value out of range");
        return true;
    }
    if (address == "/brightness/1") {
        ballBrightness = level;
        for (const auto& ball : balls) ball->setBrightness(ballBrightness);
        std::cout << "ball brightness : " << ballBrightness << std::endl;
    } else if (address == "/brightness/2") {
        linkBrightness = level;
        linkColor.setBrightness(linkBrightness);
        std::cout << "link brightness : " << linkBrightness << std::endl;
    } else {
        circleBrightness = level;
        for (const auto& ball : balls) ball->setCircleBrightness(circleLevel);
        std::cout << "circle brightness : " << circleBrightness << std::endl;
    }
    return true;
}

bool testApp::handleCameraMessage(const std::string& address) {
    const bool camera = address == "/xyPos" || address == "/xyLookat" || address == "/zPos" ||
                        address == "/zLookat" || address == "/camSpeed" || address == "/camMove";
    if (!camera) return false;
    const bool pair = address == "/xyPos" || address == "/xyLookat";
    const float v = argument(0);
    const float w = pair ? argument(1) : 0;
    if (!std::isfinite(v) || !std::isfinite(w)) {
        reportIgnored(address, "value is not a finite number");
        return true;
    }
    if (address == "/xyPos") {
        camPositionStep.x = v;
        camPositionStep.y = w;
    } else if (address == "/xyLookat") {
        camLookAtStep.x = v;
        camLookAtStep.y = w;
    } else if (address == "/zPos") {
        camPositionStep.z = v;
        std::cout << "camera zPos : " << v << std::endl;
    } else if (address == "/zLookat") {
        camLookAtStep.z = v;
        std::cout << "camera zLookat : " << v << std::endl;
    } else if (address == "/camSpeed") {
        camSpeed = v;
        std::cout << "camSpeed : " << v << std::endl;
    } else {
        switchFlight();
    }
    return true;
}

void testApp::toggleCamera() {
    if (argument(0) != 1) return;
    cameraEnabled = !cameraEnabled;
    if (!cameraEnabled) {
        std::cout << "cam disabled" << std::endl;
        return;
    }
    camera.setupPerspective(true, 60, 0, 0, glm::vec2(0, 0));
    std::cout << "cam enabled @ " << camPositionStep << " viewing " << camLookAtStep << std::endl;
    sendToController("/xyPos", 2);
    sendToController("/xyLookat", 2);
    sendToController("/zPos", 1);
    sendToController("/zLookat", 2);
    cameraMoving = false;
    sendToController("/camMove", 1);
}

void testApp::switchFlight() {
    if (argument(0) == 1) {
        if (cameraEnabled) {
            std::cout << "camera Running" << std::endl;
            cameraMoving = true;
        } else {
            sendToController("/camMove", 1);
        }
        return;
    }
    cameraMoving = false;
    std::cout << "camera Stoped" << std::endl;
    sendToController("/camSpeed", 1);
}

void testApp::sendToController(const std::string& address, int zeroArguments) {
    ofxOscMessage echo;
    echo.setAddress(address);
    for (int i = 0; i < zeroArguments; ++i) echo.addFloatArg(0);
    controllerSender.sendMessage(echo);
}
