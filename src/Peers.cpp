// What the instrument tells its peers each frame: the controller's feedback and the sound engine's summary.
#include "Peers.h"

#include "app/ofAppRunner.h"
#include "controlTable.h"

#include <sstream>
#include <utility>

namespace {

// Callers cast their integer variables first, because a braced list of floats refuses the
// narrowing; the literal zeros convert as constants.
void sendFloats(ofxOscSender& sender, const std::string& address, std::initializer_list<float> values) {
    ofxOscMessage message;
    message.setAddress(address);
    for (const float value : values) message.addFloatArg(value);
    sender.sendMessage(message);
}

}  // namespace

void Peers::setup(const SetupSettings& config) {
    soundSender.setup(config.sendIp, config.sendPort);
    controllerSender.setup(config.controlerIp, config.controlerPort);
    // One sender for each configured address and port, at the same index; a repeated setup with
    // fewer entries drops the surplus senders.
    moreControllerSenders.resize(config.moreControllers.size());
    for (std::size_t i = 0; i < config.moreControllers.size(); ++i) {
        moreControllerSenders[i].setup(config.moreControllers[i].first, config.moreControllers[i].second);
    }
}

void Peers::sendFeedback(const PerformerSettings& settings, const SetupSettings& config, std::size_t ballCount) {
    ofxOscMessage message;
    const auto sendOne = [&](const std::string& address, auto addArgument) {
        // The message is shared by all the sends below, so it starts afresh each time; otherwise
        // arguments would pile up from one address to the next.
        message = ofxOscMessage();
        message.setAddress(address);
        addArgument(message);
        sendToControllers(message);
    };
    const auto sendFloat = [&](const std::string& address, float value) {
        sendOne(address, [value](ofxOscMessage& m) { m.addFloatArg(value); });
    };

    for (const ControlRow& row : controlTable()) {
        // Only the two fader kinds report a position here; rows of other kinds are skipped.
        if (row.kind == ControlKind::Fader || row.kind == ControlKind::TruncatedFader) {
            sendFloat(row.address, faderPosition(row, settings, config));
        }
    }

    std::ostringstream status;
    status << ballCount << " balls @ " << ofGetFrameRate() << " FPS";
    sendOne("/infos", [text = status.str()](ofxOscMessage& m) { m.addStringArg(text); });

    // From here on the settings go out as they stand, without passing through faderPosition. The
    // ring count keeps its integer type here, while sendOscGeneral sends it as a float.
    sendFloat("/linkCurve", settings.linkCurve);
    sendFloat("/linkAmpl", settings.linkAmpl);
    sendOne("/nbCircles", [&settings](ofxOscMessage& m) { m.addIntArg(settings.nbCircles); });
    sendFloat("/circleWidth", settings.circleWidth);
    sendFloat("/circleSpacing", static_cast<float>(settings.circleSpacing));
    sendFloat("/lifeS", settings.lifeSpeed);
    sendFloat("/speed", static_cast<float>(settings.noiseFactor));
    sendFloat("/Zpos", settings.zPos);
}

void Peers::sendAutopilot(const std::string& playing) {
    ofxOscMessage message;
    message.setAddress("/autopilot");
    message.addStringArg(playing);
    sendToControllers(message);
}

// Sends the same four addresses in the same order on every call. A feature that is off is sent as
// zeros rather than left out, so each address keeps its number of arguments.
void Peers::sendOscGeneral(const PerformerSettings& settings, float linkCurveRandom, std::size_t ballCount) {
    // Both bends are doubled: the start value of 0.1 for linkCurve goes out as 0.2.
    if (settings.curvedLinks) {
        sendFloats(soundSender, "/Links", {2 * linkCurveRandom, 2 * settings.linkCurve});
    } else {
        sendFloats(soundSender, "/Links", {0, 0});
    }
    sendFloats(soundSender, "/LinkGeneral",
               {settings.lifeSpeed, static_cast<float>(settings.noiseFactor), settings.zPos});
    // Without rings the width and spacing are sent as zeros too, even when their settings hold
    // other values.
    if (settings.nbCircles != 0) {
        sendFloats(
            soundSender, "/CirclesGeneral",
            {static_cast<float>(settings.nbCircles), settings.circleWidth, static_cast<float>(settings.circleSpacing)});
    } else {
        sendFloats(soundSender, "/CirclesGeneral", {0, 0, 0});
    }
    sendFloats(soundSender, "/BallGeneral",
               {static_cast<float>(ballCount), settings.lifeSpeed, static_cast<float>(settings.noiseFactor),
                settings.zPos});
}

void Peers::sendNewBall(int nbBallsCreated) {
    sendFloats(soundSender, "/newBall", {static_cast<float>(nbBallsCreated)});
}

// A count of zero or less sends the address with no arguments.
void Peers::sendToController(const std::string& address, int zeroArguments) {
    ofxOscMessage echo;
    echo.setAddress(address);
    for (int i = 0; i < zeroArguments; ++i) echo.addFloatArg(0);
    sendToControllers(echo);
}

// The observer sits on the first controller's sender alone, so a message sent to several
// controllers is observed once, not once for each.
void Peers::observeController(std::function<void(const ofxOscMessage&)> observer) {
    controllerSender.setObserver(std::move(observer));
}

// The common path of feedback, autopilot and echoes: the first controller, then the further ones
// in the order of the setup file.
void Peers::sendToControllers(const ofxOscMessage& message) {
    controllerSender.sendMessage(message);
    for (ofxOscSender& sender : moreControllerSenders) sender.sendMessage(message);
}
