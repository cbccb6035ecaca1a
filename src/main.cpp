// The program's entry: command line, window, frame loop.
#include "commandLine.h"
#include "app/ofAppRunner.h"
#include "app/ofFramePacer.h"
#include "base/ofLog.h"
#include "files/ofFileUtils.h"
#include "midi/ofMidiPorts.h"
#include "share/ofFrameShareSettings.h"
#include "testApp.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <vector>

int main(int argc, char** argv) {
    // Every line reaches a pipe as soon as it is written.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    CommandLine commandLine;
    std::string error;
    // A bad command line exits with 2, as do a missing data folder and an autopilot that fails to
    // open, while a window that cannot be created exits with 1.
    if (!parseCommandLine(argc, argv, commandLine, error)) {
        std::cerr << error << std::endl << usageText() << std::endl;
        return 2;
    }
    if (commandLine.showHelp) {
        std::cout << helpText() << std::endl;
        return 0;
    }
    // Answered before the data folder is checked, so the ports can be listed without one.
    if (commandLine.listMidi) {
        const std::vector<std::string> ports = ofMidiPorts::listPorts();
        for (const std::string& port : ports) std::cout << port << std::endl;
        if (ports.empty()) std::cout << "no MIDI ports" << std::endl;
        return 0;
    }
    // Without its folder a run would draw plain squares and send its feedback nowhere.
    std::error_code folderError;
    // The error_code overload does not throw: a path that cannot be examined counts as no folder
    // and ends in the message below.
    if (!std::filesystem::is_directory(commandLine.dataPath, folderError)) {
        ofLogPlainError() << "no data folder at " << commandLine.dataPath;
        return 2;
    }
    // Set before the app is built and the autopilot opens its sources, so any data path they
    // resolve starts from this root.
    ofSetDataPathRoot(commandLine.dataPath);
    auto app = std::make_unique<testApp>();
    if (!app->autopilot.open(commandLine.autopilotSources, error)) {
        ofLogPlainError() << "autopilot: " << error;
        return 2;
    }
    ofPerformance& performance = app->performance;
    // A status other than 0 ends the program with that status. The size, frame rate and headless
    // answers used below are asked for only after this succeeds.
    if (const int status = performance.open(commandLine.performance, commandLine.run)) return status;
    // Points into the app object, which stays at the same address when the unique_ptr is moved
    // into ofRunApp, so the pointer holds as long as the app lives.
    commandLine.run.hooks = &performance;
    commandLine.run.pixelScale = commandLine.performance.renderScale;
    commandLine.share.framerate = performance.frameRate(commandLine.run);
    // Headless wins over --fullscreen when both apply.
    const ofWindowMode mode = performance.headless() ? OF_HEADLESS : commandLine.fullscreen ? OF_FULLSCREEN : OF_WINDOW;
    if (!ofSetupOpenGL(performance.width(), performance.height(), mode)) {
        return 1;
    }
    // The parsed settings are handed over before ofRunApp starts the app, so they are in place by
    // the time its parts start.
    app->syphonServer.setSettings(commandLine.share);
    app->announceEnabled = commandLine.announce;
    app->webSettings = commandLine.web;
    app->midi.settings = commandLine.midi;
    app->tempo.settings.link = commandLine.link;
    app->tempo.settings.framesPerSecond = performance.frameRate(commandLine.run);
    app->modulation.settings = commandLine.modulation;
    app->population.spawnGuard.setPacing(
        ofPacedFrameRate(commandLine.run.targetFps, ofGetDisplayRefreshRate(), commandLine.run.swapVsync));
    return ofRunApp(std::move(app), commandLine.run);
}
