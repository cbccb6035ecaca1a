// The program's entry: command line, window, frame loop.
#include "commandLine.h"
#include "app/ofAppRunner.h"
#include "files/ofFileUtils.h"
#include "share/ofFrameShareSettings.h"
#include "testApp.h"

#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
    // Every line reaches a pipe as soon as it is written.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    CommandLine commandLine;
    std::string error;
    if (!parseCommandLine(argc, argv, commandLine, error)) {
        std::cerr << error << std::endl << usageText() << std::endl;
        return 2;
    }
    if (commandLine.showHelp) {
        std::cout << helpText() << std::endl;
        return 0;
    }
    ofSetDataPathRoot(commandLine.dataPath);
    commandLine.share.framerate = commandLine.run.targetFps;
    ofSetFrameShareSettings(commandLine.share);
    if (!ofSetupOpenGL(1024, 768, OF_WINDOW)) return 1;
    auto app = std::make_unique<testApp>();
    app->announceEnabled = commandLine.announce;
    app->webSettings = commandLine.web;
    return ofRunApp(std::move(app), commandLine.run);
}
