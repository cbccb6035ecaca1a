#pragma once

#include "Autopilot.h"
#include "Ball.h"
#include "IgnoredLines.h"
#include "CameraFlight.h"
#include "MidiControl.h"
#include "Modulation.h"
#include "Peers.h"
#include "PerformerSettings.h"
#include "Population.h"
#include "SceneMorph.h"
#include "Scenes.h"
#include "Tempo.h"
#include "SetupSettings.h"
#include "controlTable.h"
#include "app/ofBaseApp.h"
#include "base/ofPtr.h"
#include "graphics/ofPolyline.h"
#include "math/ofColor.h"
#include "math/ofVec2f.h"
#include "math/ofVec3f.h"
#include "osc/ofxOscMessage.h"
#include "osc/ofxOscReceiver.h"
#include "record/ofPerformance.h"
#include "share/ofxSyphonServer.h"
#include "zeroconf/ofZeroconfAnnouncer.h"
#include "web/ofWebControlServer.h"
#include "web/ofWebSurfaceSettings.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The application: the instrument's parts, each owned by value, and their order in the frame loop; the controller,
// the keyboard and the setup file change them in place.
class testApp : public ofBaseApp {
public:
    void setup() override;
    void update() override;
    void draw() override;
    void startOver() override;

    void windowResized(int w, int h) override {}
    void keyPressed(int key) override;
    void keyRepeated(int key) override;
    void keyReleased(int key) override {}
    void mouseMoved(int x, int y) override {}
    void mouseDragged(int x, int y, int button) override;
    void mousePressed(int x, int y, int button) override;
    void mouseReleased(int x, int y, int button) override {}
    void dragEvent(const char* const* paths, int count) override {}
    void gotMessage(const char* message) override {}

    // Reads config.xml into `config`; the receive port falls back to 8000 when the file cannot be read or gives
    // no port a controller could find.
    void readXmlSetup();
    // Listens for control messages on `port`. False when that ends the run: at start, when the port cannot be had.
    bool listenOn(int port);
    void receiveOscMessage();
    // One step of a running scene morph: the controls it moves this frame, dispatched as control messages.
    void stepSceneMorph();
    // Writes scenes.json when a scene was saved this frame.
    void writeSavedScenes();

    using SpawnImage = Population::SpawnImage;
    using SpawnRings = Population::SpawnRings;
    // Spawns a ball with the stage's current settings (see Population::spawnBall).
    ofPtr<Ball> spawnBall(int x, int y, int z, SpawnImage image, SpawnRings rings);
    // Empties the live balls and runs setup again.
    void resetScene();
    // Acts on `message` by its address.
    void handleControlMessage(const ofxOscMessage& message);

    // The performer's settings, and the settings of the setup file.
    PerformerSettings settings;
    SetupSettings config;
    // The balls on stage, their spawns and their links.
    Population population;
    // The position of the last ball of the first pad, which the next must differ from.
    ofVec2f lastPadPosition;
    // Links as drawn: the curve's random part drawn last, and their colour.
    float linkCurveRandom = 0;
    ofColor linkColor;
    // The control socket, and the sound engine and the controllers.
    ofxOscReceiver oscReceiver;
    Peers peers;
    // The camera and its flight.
    CameraFlight flight;
    // The performer's scenes and the morph toward one.
    Scenes scenes;
    SceneMorph sceneMorph;
    // Frame publication.
    ofxSyphonServer syphonServer;
    // The control port announced on the local network, unless the command line said --no-announce.
    ofZeroconfAnnouncer zeroconf;
    bool announceEnabled = true;
    // The web control surface: its settings (off unless the command line turns it on) and its server, which
    // queues onto oscReceiver and follows what the peers send the controller, so it is declared after both.
    ofWebSurfaceSettings webSettings;
    ofWebControlServer webSurface;
    // The control table's rows that the surface draws, with their ranges from the current settings.
    std::vector<ofWebControl> webControls() const;
    // Starts the surface when webSettings asks for it and it is not running, and hands it the controls.
    void serveWebSurface();
    // Each frame, for the pages only: every fader's setting as the instrument uses it, and the stage's preview
    // while a page shows it (its latest picture kept here).
    void updateWebSurface();
    std::vector<std::uint8_t> previewPicture;
    // The recording or replay of the run's inputs; passes everything through in a plain live run.
    ofPerformance performance;
    // The tempo clock, its sources (MIDI clock, tap, Link) and the pads held for its beat (src/tempoControl.cpp).
    Tempo tempo;
    // The frame's beat and bar pulses and its phase within the beat, for the modulation.
    TempoClock::FrameSignals tempoSignals() const;
    // MIDI controllers: their messages queue onto oscReceiver, their clock goes to tempo and their mapping is shown
    // on webSurface, so it is declared after them. Off in a replay that does not overdub, as the control port is.
    MidiControl midi;
    // Audio in and the tempo's signals moving controls: its messages queue onto oscReceiver at the start of each
    // update. Off in a replay that does not overdub: what it did is in the recording.
    Modulation modulation;
    // Plays when nobody has for a while (off unless the command line gives it a source); its messages queue onto
    // oscReceiver.
    Autopilot autopilot;

private:
    bool listenAtStart(int port);
    // A key press, the first or one of the keyboard's auto-repeat while the key is held (src/controls.cpp).
    void pressKey(int key, bool repeated);
    void indexBallsByRef();
    // Every control message, replayed or live, enters the frame here.
    void takeMessage(const ofxOscMessage& message);
    // A touch from anyone: the autopilot, and a morph it started, stop at once.
    void handBack();
    void drawLinks(std::size_t from);
    void drawCurvedLink(const ofVec3f& from, const ofVec3f& to);

    // Handlers of the control table's kinds, and of the rows that fit no kind.
    friend const std::vector<ControlRow>& controlTable();
    void moveFader(const ControlRow& row, float position);
    void moveTruncatedFader(const ControlRow& row, float position);
    void pressButton(const ControlRow& row, float value);
    void setCameraValue(const ControlRow& row, float value);
    void padSpawn(const ofxOscMessage& message, bool firstPad);
    void applyRingWidth();
    void applyBallBrightness();
    void applyLinkBrightness();
    void applyRingBrightness();
    void removeAllRings(const ofxOscMessage& message);
    void resetFromController(const ofxOscMessage& message);
    void setCameraPositionStep(const ofxOscMessage& message);
    void setCameraLookAtStep(const ofxOscMessage& message);
    void setCameraPair(const ofxOscMessage& message, ofVec3f& step);
    void toggleCamera();
    void switchFlight(const ofxOscMessage& message);
    void learnMidi(const ofxOscMessage& message);
    void forgetMidi(const ofxOscMessage& message);
    void startMidi();
    void startModulation();
    void stepModulation();

    // The tempo (src/tempoControl.cpp): its start, its step at the start of each frame, its handlers, the pads
    // held for the beat, what the pages are told.
    void startTempo();
    void restartTempoClock();
    void stepTempo();
    void takeLiveSpawn(const ofxOscMessage& message);
    bool holdForBeat(const ofxOscMessage& message);
    void releaseHeldPads();
    void setTempo(const ofxOscMessage& message);
    void moveBeat(const ofxOscMessage& message);
    void startBeat(const ofxOscMessage& message);
    void stopBeat(const ofxOscMessage& message);
    void resumeBeat(const ofxOscMessage& message);
    void tapTempo(const ofxOscMessage& message);
    void tapFromKey();
    void switchQuantise(const ofxOscMessage& message);
    void switchFlightOnTempo(const ofxOscMessage& message);
    float flightSpeedFactor() const;
    void publishTempo();

    // Scenes (src/sceneControl.cpp): their handlers, the morph's step each frame, and what the pages are told.
    void setupScenes();
    void saveScene(const ofxOscMessage& message);
    void recallScene(const ofxOscMessage& message);
    void morphToScene(const ofxOscMessage& message);
    void recallSceneByKey(int slot);
    int sceneSlotOf(const ofxOscMessage& message);
    const PerformerSettings* sceneOf(const ofxOscMessage& message, int& slot);
    void moveFaderTo(const ControlRow& row, float value);
    void flipSwitchTo(const ControlRow& row, bool on);
    void dispatchFromScene(const std::string& address, float value);
    void publishScenes();

    // Working storage of the frame's drawing: each live ball's index by reference number, the later balls the
    // ball being drawn links to, and the strip of the curved link being drawn.
    std::vector<std::pair<int, std::size_t>> ballsByRef_;
    std::vector<std::size_t> linkTargets_;
    ofPolyline curvedLinkStrip_;
    // The lines of refused control messages.
    IgnoredLines ignoredLines_;
    // Set while the drain takes the replayed messages of the frame; the message a scene dispatches, reused.
    bool takingReplayed_ = false;
    ofxOscMessage sceneMessage_;
    // The slot last recalled or morphed to, 0 before any.
    int currentScene_ = 0;
    // Set once the first setup has run: a control port taken then ends the run, one taken at a reset does not.
    bool started_ = false;
};
