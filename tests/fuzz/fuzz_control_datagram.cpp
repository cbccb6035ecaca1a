// Plays each input to a live instrument as a datagram from the network: the receiver decodes and queues
// it as its listener would, then one frame dispatches every message (spawning balls, resetting, steering
// the camera), sends the feedback and draws the stage into the CPU batch, without a window.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "files/ofFileUtils.h"
#include "share/ofFrameShareSettings.h"
#include "base/ofLog.h"
#include "math/ofMath.h"
#include "graphics/ofRenderer.h"
#include "osc/ofxOscUdpSocket.h"
#include "testApp.h"

namespace {

// Past this the frame's link pass, not the input, would set the pace; the bound is the fuzzer's alone.
constexpr std::size_t populationBound = 200;

[[noreturn]] void giveUp(const std::string& reason) {
    std::cerr << "fuzz_control_datagram: " << reason << std::endl;
    std::abort();
}

// Binds `sink` to a free port and never reads it, so the feedback sent there reaches no other program.
int holdFreePort(ofxOscUdpSocket& sink) {
    std::string error;
    if (!sink.bind(0, error)) giveUp("cannot hold a UDP port for the feedback: " + error);
    return sink.localPort();
}

// A port free right now, let go for the instrument to listen on.
int freePort() {
    ofxOscUdpSocket probe;
    return holdFreePort(probe);
}

// Removed when the run ends without a crash; a crashed run's folder is left for a look.
struct DataFolder {
    std::string path;
    ~DataFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// A fresh data folder whose settings listen on a free port and use the shipped images.
const std::string& makeDataFolder() {
    static ofxOscUdpSocket soundSink, controllerSink;
    char name[] = "/tmp/lumen-fuzz-XXXXXX";
    if (!mkdtemp(name)) giveUp("cannot make a data folder in /tmp");
    static const DataFolder folder{name};
    std::ofstream config(folder.path + "/config.xml");
    config << "<config><path>" LUMEN_SHIPPED_IMAGES "</path><maxCircles>10</maxCircles>"
           << "<maxCircleWidth>20</maxCircleWidth><maxCircleIncrease>30</maxCircleIncrease>"
           << "<minDistToLink>150</minDistToLink><maxDistToUnlink>220</maxDistToUnlink>"
           << "<osc><receivePort>" << freePort() << "</receivePort><sendPort>" << holdFreePort(soundSink) << "</sendPort>"
           << "<sendIp>127.0.0.1</sendIp><controlerIp>127.0.0.1</controlerIp>"
           << "<controlerPort>" << holdFreePort(controllerSink) << "</controlerPort></osc>"
           << "<screen><profondeurZ>200</profondeurZ></screen><synth><nbSynthsForBalls>10</nbSynthsForBalls></synth>"
           << "<textures><image>ball0.png</image><image>ball1.png</image><image>ball2.png</image><end/></textures>"
           << "</config>\n";
    if (!config.flush()) giveUp("cannot write " + folder.path + "/config.xml");
    return folder.path;
}

testApp& instrument() {
    static testApp app;
    return app;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ofSetLogWarningsEnabled(false);
    // A line per ball and per setting would make printing the slowest part of a run.
    std::cout.setstate(std::ios::badbit);
    ofFrameShareSettings noSharing;
    noSharing.enabled = false;
    ofSetDataPathRoot(makeDataFolder());
    ofSeedRandom(1);
    instrument().syphonServer.setSettings(noSharing);
    instrument().setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    testApp& app = instrument();
    app.oscReceiver.receiveDatagram(reinterpret_cast<const char*>(data), size);
    app.update();
    app.draw();
    ofRendererFinishFrame();
    if (app.population.balls.size() > populationBound) app.population.balls.clear();
    return 0;
}
