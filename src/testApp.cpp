// The application's setup, and the order of each frame's update and draw.
#include "testApp.h"

#include "app/ofAppRunner.h"
#include "base/ofLog.h"
#include "graphics/ofGraphics.h"

#include <cerrno>
#include <cstring>
#include <iostream>

void testApp::setup() {
    ofSetWindowTitle("Lumenograph");
    std::cout << "***********************Lumenograph******************************" << std::endl;
    readXmlSetup();
    if (!listenOn(config.receivePort)) return;
    peers.setup(config);
    serveWebSurface();
    setupScenes();
    if (!started_) {
        startTempo();
        startMidi();
        startModulation();
    }

    autopilot.setIdleSeconds(config.autopilotIdleMinutes * 60);
    if (!started_ && autopilot.enabled()) std::cout << autopilot.describe() << std::endl;
    settings.restoreStartValues();
    settings.quantise = config.quantise;
    linkCurveRandom = 0;

    peers.sendFeedback(settings, config, population.balls.size());
    std::cout << "END OF INIT" << std::endl;
    syphonServer.setName("Lumenograph");
    started_ = true;
}

void testApp::update() {
    autopilot.step(Autopilot::Clock::now(), scenes, population.balls.size(), oscReceiver);
    stepTempo();
    stepModulation();
    receiveOscMessage();
    stepSceneMorph();
    writeSavedScenes();
    peers.sendOscGeneral(settings, linkCurveRandom, population.balls.size());
    peers.sendFeedback(settings, config, population.balls.size());
    if (autopilot.enabled()) peers.sendAutopilot(autopilot.showing());
    updateWebSurface();
    midi.update(settings, config);
    population.updateLiveBalls(settings, config);
    population.updatePermanentBalls();
}

void testApp::draw() {
    if (settings.cameraEnabled) flight.begin(settings, flightSpeedFactor());
    ofBackground(0, 255);
    for (const auto& ball : population.permanentBalls) ball->draw();
    if (settings.showLinks) indexBallsByRef();
    for (std::size_t i = 0; i < population.balls.size(); ++i) {
        population.balls[i]->draw();
        if (settings.showLinks) drawLinks(i);
    }
    if (settings.cameraEnabled) flight.end();
    syphonServer.publishScreen();
}

// A reset that keeps the port keeps the socket: a controller sending right through the reset loses nothing.
// A replay listens to no controller unless it overdubs.
bool testApp::listenOn(int port) {
    if (!performance.listensLive()) return true;
    if (oscReceiver.isListening() && oscReceiver.getPort() == port) return true;
    if (started_) oscReceiver.setup(port);
    else if (!listenAtStart(port)) return false;
    if (announceEnabled && oscReceiver.isListening()) zeroconf.announce("Lumenograph", "_osc._udp", port);
    return true;
}

// A run without its control port would still send its empty stage to the sound engine and the controllers, which
// would hear it by turns with whatever instance holds the port; so at start the run ends instead.
bool testApp::listenAtStart(int port) {
    std::string error;
    if (oscReceiver.setup(port, error)) return true;
    // The reason is the system's text for the bind's error.
    const bool taken = error == std::strerror(EADDRINUSE);
    ofLogError("lumenograph") << "cannot listen on UDP port " << port << ": " << error
                              << (taken ? ", most likely held by another instance of the instrument; to run this one "
                                          "as well, give it with --data a folder whose config.xml names another "
                                          "receivePort"
                                        : "");
    ofExit(1);
    return false;
}

// Everything a show changes goes back to how the first setup found it, so each pass of a looped replay is the same.
void testApp::startOver() {
    settings = PerformerSettings();
    config = SetupSettings();
    population.balls.clear();
    population.permanentBalls.clear();
    population.nbBallsCreated = 0;
    population.capacity.reset();
    lastPadPosition = ofVec2f();
    linkCurveRandom = 0;
    linkColor = ofColor();
    flight = CameraFlight();
    sceneMorph.cancel();
    currentScene_ = 0;
    restartTempoClock();
    setup();
}

// The pads held for the beat were played on the stage the reset clears.
void testApp::resetScene() {
    population.balls.clear();
    tempo.heldPads.clear();
    setup();
}

ofPtr<Ball> testApp::spawnBall(int x, int y, int z, SpawnImage image, SpawnRings rings) {
    return population.spawnBall(x, y, z, image, rings, settings, config);
}
