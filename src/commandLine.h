#pragma once

#include "app/ofAppRunner.h"
#include "record/ofPerformance.h"
#include "share/ofFrameShareSettings.h"

#include <string>

struct CommandLine {
    std::string dataPath;
    ofRunOptions run;
    ofFrameShareSettings share;
    ofPerformanceSettings performance;
    bool showHelp = false;
};

std::string usageText();
// Fills `commandLine` from the arguments; on an unknown option or a bad value returns false with the reason.
// Without --data, the data folder is "data" beside the executable when it exists, else "./data".
bool parseCommandLine(int argc, const char* const* argv, CommandLine& commandLine, std::string& error);
