// What the instrument tells its peers each frame: the controller's feedback and the sound engine's summary.
#include "testApp.h"

#include "app/ofAppRunner.h"
#include "controlTable.h"
#include "math/ofMath.h"

#include <sstream>

namespace {

// Fader position on the controller's 0..1 scale for a setting in lo..hi.
float faderPosition(float value, float lo, float hi) { return ofMap(value, lo, hi, 0.0f, 1.0f, false); }

void sendFloats(ofxOscSender& sender, const std::string& address, std::initializer_list<float> values) {
    ofxOscMessage message;
    message.setAddress(address);
    for (const float value : values) message.addFloatArg(value);
    sender.sendMessage(message);
}

}  // namespace

void testApp::sendFeedback() {
    ofxOscMessage message;
    const auto sendOne = [&](const std::string& address, auto addArgument) {
        message = ofxOscMessage();
        message.setAddress(address);
        addArgument(message);
        sendToControllers(message);
    };
    const auto sendFloat = [&](const std::string& address, float value) {
        sendOne(address, [value](ofxOscMessage& m) { m.addFloatArg(value); });
    };

    for (const ControlRow& row : controlTable()) {
        if (row.kind == ControlKind::Fader) {
            sendFloat(row.address, faderPosition(settings.*row.realSetting, row.low, controlHigh(row, config)));
        } else if (row.kind == ControlKind::TruncatedFader) {
            sendFloat(row.address,
                      faderPosition(static_cast<float>(settings.*row.wholeSetting), row.low, controlHigh(row, config)));
        }
    }

    std::ostringstream status;
    status << balls.size() << " balls @ " << ofGetFrameRate() << " FPS";
    sendOne("/infos", [text = status.str()](ofxOscMessage& m) { m.addStringArg(text); });

    sendFloat("/linkCurve", settings.linkCurve);
    sendFloat("/linkAmpl", settings.linkAmpl);
    sendOne("/nbCircles", [this](ofxOscMessage& m) { m.addIntArg(settings.nbCircles); });
    sendFloat("/circleWidth", settings.circleWidth);
    sendFloat("/circleSpacing", static_cast<float>(settings.circleSpacing));
    sendFloat("/lifeS", settings.lifeSpeed);
    sendFloat("/speed", static_cast<float>(settings.noiseFactor));
    sendFloat("/Zpos", settings.zPos);
}

void testApp::sendOscGeneral() {
    if (settings.curvedLinks) {
        sendFloats(soundSender, "/Links", {2 * linkCurveRandom, 2 * settings.linkCurve});
    } else {
        sendFloats(soundSender, "/Links", {0, 0});
    }
    sendFloats(soundSender, "/LinkGeneral",
               {settings.lifeSpeed, static_cast<float>(settings.noiseFactor), settings.zPos});
    if (settings.nbCircles != 0) {
        sendFloats(
            soundSender, "/CirclesGeneral",
            {static_cast<float>(settings.nbCircles), settings.circleWidth, static_cast<float>(settings.circleSpacing)});
    } else {
        sendFloats(soundSender, "/CirclesGeneral", {0, 0, 0});
    }
    sendFloats(soundSender, "/BallGeneral",
               {static_cast<float>(balls.size()), settings.lifeSpeed, static_cast<float>(settings.noiseFactor),
                settings.zPos});
}

// The per-ball report ("/ball<voice>": alive, radius) is not sent: the sound engine's protocol is the
// four-message summary and "/newBall", and one datagram per ball per frame would swamp it with a full stage.
void testApp::sendOscInfos(const ofPtr<Ball>& ball) {}
