// The command line: options into run and sharing settings, usage on error.
#include "commandLine.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace {

bool parseNumber(const std::string& text, double minimum, double maximum, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && value >= minimum && value <= maximum;
}

std::string defaultDataPath() {
    std::error_code error;
    const auto beside = std::filesystem::canonical("/proc/self/exe", error).parent_path() / "data";
    if (!error && std::filesystem::is_directory(beside, error)) return beside.string();
    return "data";
}

// The options that fit only together.
bool checkCombination(CommandLine& commandLine, std::string& error) {
    ofPerformanceSettings& performance = commandLine.performance;
    if (performance.overdub && performance.replayPath.empty()) error = "--overdub needs --replay";
    else if (!performance.renderPath.empty() && performance.replayPath.empty()) error = "--render needs --replay";
    else if (!performance.renderPath.empty() && performance.overdub) error = "--render cannot overdub";
    else if (performance.renderScale != 1.0f && !performance.headless && performance.renderPath.empty()) {
        error = "--render-scale needs --render or --headless";
    }
    if (!performance.renderPath.empty()) performance.headless = true;
    return error.empty();
}

}  // namespace

std::string usageText() {
    return "usage: lumenograph [--data DIR] [--frames N] [--fps N] [--seed N] [--share-sink DESCRIPTION] [--no-share]"
           " [--record FILE] [--replay FILE [--overdub]] [--render OUT] [--render-scale K] [--headless] [--help]";
}

bool parseCommandLine(int argc, const char* const* argv, CommandLine& commandLine, std::string& error) {
    commandLine.dataPath = defaultDataPath();
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            commandLine.showHelp = true;
            continue;
        }
        if (option == "--no-share" || option == "--overdub" || option == "--headless") {
            if (option == "--no-share") commandLine.share.enabled = false;
            if (option == "--overdub") commandLine.performance.overdub = true;
            if (option == "--headless") commandLine.performance.headless = true;
            continue;
        }
        const bool takesValue = option == "--data" || option == "--frames" || option == "--fps" || option == "--seed" ||
                                option == "--share-sink" || option == "--record" || option == "--replay" ||
                                option == "--render" || option == "--render-scale";
        if (!takesValue) {
            error = "unknown option: " + option;
            return false;
        }
        if (i + 1 >= argc) {
            error = option + " needs a value";
            return false;
        }
        const std::string value = argv[++i];
        double number = 0;
        if (option == "--data") {
            commandLine.dataPath = value;
        } else if (option == "--share-sink" && !value.empty()) {
            commandLine.share.sinkDescription = value;
        } else if (option == "--frames" && parseNumber(value, 0, 1e15, number)) {
            commandLine.run.maxFrames = static_cast<long>(number);
        } else if (option == "--fps" && parseNumber(value, 0, 1000, number)) {
            commandLine.run.targetFps = number;
        } else if (option == "--seed" && parseNumber(value, 0, 4294967295.0, number)) {
            commandLine.run.randomSeed = static_cast<std::uint32_t>(number);
        } else if (option == "--record" && !value.empty()) {
            commandLine.performance.recordPath = value;
        } else if (option == "--replay" && !value.empty()) {
            commandLine.performance.replayPath = value;
        } else if (option == "--render" && !value.empty()) {
            commandLine.performance.renderPath = value;
        } else if (option == "--render-scale" && parseNumber(value, 1, 8, number)) {
            commandLine.performance.renderScale = static_cast<float>(number);
        } else {
            error = "bad value for " + option + ": " + value;
            return false;
        }
    }
    return checkCombination(commandLine, error);
}
