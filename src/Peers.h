#pragma once

// The instrument's peers: the sound engine and the controllers, and what each frame tells them.

#include "PerformerSettings.h"
#include "SetupSettings.h"
#include "osc/ofxOscMessage.h"
#include "osc/ofxOscSender.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class Peers {
public:
    // Points the senders at the sound engine and the controllers the setup file names.
    void setup(const SetupSettings& config);
    // The controllers' feedback: every fader's position, the stage's status line and the settings' echoes.
    void sendFeedback(const PerformerSettings& settings, const SetupSettings& config, std::size_t ballCount);
    // The sound engine's summary of the scene; `linkCurveRandom` is the bend of the curved link drawn last.
    void sendOscGeneral(const PerformerSettings& settings, float linkCurveRandom, std::size_t ballCount);
    // Tells the controllers what the autopilot plays ("off" while it waits).
    void sendAutopilot(const std::string& playing);
    // Rings the sound engine's bell for the ball numbered `nbBallsCreated`.
    void sendNewBall(int nbBallsCreated);
    // Sends every controller `address` with `zeroArguments` zeros, which puts its controls back at rest.
    void sendToController(const std::string& address, int zeroArguments);
    // Hands `observer` every message sent to the first controller.
    void observeController(std::function<void(const ofxOscMessage&)> observer);

private:
    void sendToControllers(const ofxOscMessage& message);

    ofxOscSender soundSender;
    ofxOscSender controllerSender;
    // Further controllers (the `controler` entries of the setup file), each sent what the first is sent.
    std::vector<ofxOscSender> moreControllerSenders;
};
