// The command line: options into run and sharing settings, usage on error.
#include "commandLine.h"

#include "audio/ofAudioSource.h"
#include "Autopilot.h"
#include "web/ofWebAccess.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace {

// The most frames a run counts: far beyond any show, well within the frame loop's counters.
constexpr std::uint64_t maximumFrames = 1000000000000000;

// Empty text is refused, as all_of alone would accept it. parseDecimal relies on this to turn down
// "5." and ".5", where one side of the point is empty.
bool isDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A count, a seed or a port: plain decimal digits, nothing else (no sign, space, exponent or hex), at most `maximum`.
bool parseWhole(const std::string& text, std::uint64_t maximum, std::uint64_t& value) {
    // from_chars stops at the first character it cannot use and still succeeds, so "12x" would
    // read as 12 without this test. Digits too many for 64 bits fail below through read.ec.
    if (!isDigits(text)) return false;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
    return read.ec == std::errc() && value <= maximum;
}

// A rate or a scale: plain decimal digits with an optional fraction ("59.94"), within [minimum, maximum].
bool parseDecimal(const std::string& text, double minimum, double maximum, double& value) {
    // Without a point, find gives npos and the first substr covers the whole text. "59.94" is
    // tested as "59" and "94"; "1.2.3" fails because its second part, "2.3", still holds a point.
    const std::size_t point = text.find('.');
    if (!isDigits(std::string_view(text).substr(0, point))) return false;
    if (point != std::string::npos && !isDigits(std::string_view(text).substr(point + 1))) return false;
    // from_chars ignores the locale, so a system that writes decimals with a comma still reads
    // "59.94" the same way.
    const auto read = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    return read.ec == std::errc() && value >= minimum && value <= maximum;
}

// "data" beside the executable (a build tree), else ./data, else the installed share folder beside the
// executable's bin/ (share/lumenograph under any prefix).
std::string defaultDataPath() {
    // The error_code overloads report failure without throwing. If the executable's path cannot be
    // resolved, its folder is empty, and the candidates beside it become paths relative to the
    // working directory.
    std::error_code error;
    const auto executableFolder = std::filesystem::canonical("/proc/self/exe", error).parent_path();
    const std::filesystem::path beside = executableFolder / "data";
    const std::filesystem::path installed = executableFolder.parent_path() / "share" / "lumenograph";
    for (const std::filesystem::path& folder : {beside, std::filesystem::path("data"), installed}) {
        if (std::filesystem::is_directory(folder, error)) return folder.string();
    }
    // No candidate is a folder: a path is still returned, so a caller must not take the result as
    // proof that the folder exists.
    return "data";
}

// A render's frame range: only with --render, in order, and within --frames. Whether it is within the replay is
// known once the replay is read.
void checkFrameRange(const CommandLine& commandLine, std::string& error) {
    const ofPerformanceSettings& performance = commandLine.performance;
    const auto& from = performance.framesFrom;
    const auto& to = performance.framesTo;
    // Both ends are optional, so what counts is whether they were given, not their value:
    // --frames-from 0 needs --render as well. With both given and no --render, the message names
    // --frames-from.
    if ((from || to) && performance.renderPath.empty()) {
        error = from ? "--frames-from needs --render" : "--frames-to needs --render";
    } else if (from && to && *from > *to) {
        error = "--frames-from " + std::to_string(*from) + " is after --frames-to " + std::to_string(*to);
    } else if (from && commandLine.run.maxFrames >= 0 && *from >= static_cast<std::uint64_t>(commandLine.run.maxFrames)) {
        // Frames are numbered from 0, so with --frames 100 the last is 99: a start at 99 passes
        // and one at 100 is refused. A negative maxFrames sets no limit, and is ruled out before
        // the cast, which would turn it into a huge number.
        error = "--frames-from " + std::to_string(*from) + " is past --frames " + std::to_string(commandLine.run.maxFrames);
    }
}

// The options that fit only together.
bool checkCombination(CommandLine& commandLine, std::string& error) {
    // The first rule broken gives the only message, and later branches lean on earlier ones: once
    // --render without --replay is refused, the branches below can take a render to have a
    // recording. The result is read from error, so it must be empty on entry.
    ofPerformanceSettings& performance = commandLine.performance;
    if (performance.overdub && performance.replayPath.empty()) error = "--overdub needs --replay";
    else if (!performance.renderPath.empty() && performance.replayPath.empty()) error = "--render needs --replay";
    else if (!performance.renderPath.empty() && performance.overdub) error = "--render cannot overdub";
    else if (performance.loop && performance.replayPath.empty()) error = "--loop needs --replay";
    else if (performance.loop && (performance.overdub || !performance.renderPath.empty())) {
        error = "--loop cannot overdub or render";
    } else if (!commandLine.autopilotSources.empty() && !performance.replayPath.empty()) {
        error = "--autopilot plays on a live stage, not in a replay";
    }
    else if (performance.renderScale != 1.0f && !performance.headless && performance.renderPath.empty()) {
        // A scale of exactly 1 changes nothing and passes with or without a window; any other
        // needs frames drawn offscreen.
        error = "--render-scale needs --render or --headless";
    } else if (commandLine.fullscreen && (performance.headless || !performance.renderPath.empty())) {
        error = "--fullscreen needs a window (not --headless or --render)";
    } else {
        checkFrameRange(commandLine, error);
    }
    // A render runs headless without being told to. This is set after the checks, which is why
    // those on the scale and on full screen test renderPath beside headless.
    if (!performance.renderPath.empty()) performance.headless = true;
    return error.empty();
}

}  // namespace

std::string usageText() {
    return "usage: lumenograph [--data DIR] [--frames N] [--fps N] [--seed N] [--share-sink DESCRIPTION] [--no-share]"
           " [--output URI]... [--no-announce] [--web-port N] [--web-key KEY] [--no-web]"
           " [--record FILE] [--replay FILE [--overdub] [--loop]] [--render OUT [--frames-from A] [--frames-to B]]"
           " [--render-scale K] [--headless] [--fullscreen]"
           " [--midi NAME] [--midi-map FILE] [--no-midi] [--list-midi] [--no-link] [--audio-in SOURCE] [--autopilot SOURCE] [--help]";
}

std::string helpText() {
    // The raw string starts with a line break, which ends the usage line before the list. A new
    // option needs its entry here and in usageText, as neither is built from the parser.
    return usageText() + R"(
  --data DIR                the data folder holding config.xml and the images
  --frames N                end cleanly after N frames
  --fps N                   frame pacing, 60 by default; 0 runs unpaced
  --seed N                  seed the random numbers, so that a run can be repeated
  --share-sink DESCRIPTION  publish the frames to this GStreamer sink instead of the shared-memory socket
  --no-share                no shared-memory socket (nor --share-sink); outputs still go
  --output URI              also send the frames to srt://, rtp://, a .mkv/.mp4/.webm file or v4l2:// (repeatable)
  --no-announce             do not announce the instrument on the local network (zeroconf)
  --web-port N              serve the control surface on TCP port N (default 8080)
  --web-key KEY             the control surface's key for this run
  --no-web                  serve no control surface
  --record FILE             record the performance's inputs to FILE as they are handled
  --replay FILE             play a recording again, frame for frame, and exit after its last frame
  --overdub                 with --replay: listen live as well, and go on live after the last recorded frame
  --loop                    with --replay: play it again from its first frame and seed after its last, without end
  --render OUT              with --replay: render it as fast as possible into the video file OUT (.mp4, .webm, .mkv)
  --frames-from A           with --render: fast-forward to frame A (numbered from 0) and render from there
  --frames-to B             with --render: render up to frame B, included
  --render-scale K          draw the same world with K times the pixels (1 to 8)
  --headless                no window and no display server: frames drawn offscreen and published
  --fullscreen              start full screen, the pointer hidden (for an installation)
  --midi NAME               open only the MIDI inputs whose names contain NAME (default: every input but Through ports)
  --midi-map FILE           the MIDI mapping file (default: $XDG_CONFIG_HOME/lumenograph/midi.json)
  --no-midi                 open no MIDI port
  --list-midi               print the MIDI ports and exit
  --no-link                 do not join the Ableton Link session on the local network
  --audio-in SOURCE         listen to default, jack, pulse:NAME or file:PATH and let the sound move the controls
  --autopilot SOURCE        play by itself after config.xml's autopilot/idleMinutes (5) with nobody playing: a recording, "generative", or both joined by a comma, taking turns
  --help                    this text)";
}

// Reads the arguments left to right into commandLine. A repeated option overwrites its earlier
// value, except --output, which adds one more. On false, error says why and commandLine may be
// partly filled, so it should not be used.
bool parseCommandLine(int argc, const char* const* argv, CommandLine& commandLine, std::string& error) {
    commandLine.dataPath = defaultDataPath();
    commandLine.web.enabled = true;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            // Parsing goes on after --help, so a wrong option later on the line, or a combination
            // that does not fit, still makes the call fail.
            commandLine.showHelp = true;
            continue;
        }
        if (option == "--loop") {
            commandLine.performance.loop = true;
            continue;
        }
        if (option == "--no-share" || option == "--overdub" || option == "--headless") {
            if (option == "--no-share") commandLine.share.enabled = false;
            if (option == "--overdub") commandLine.performance.overdub = true;
            if (option == "--headless") commandLine.performance.headless = true;
            continue;
        }
        if (option == "--no-announce") {
            commandLine.announce = false;
            continue;
        }
        if (option == "--no-link") {
            commandLine.link = false;
            continue;
        }
        if (option == "--no-web") {
            commandLine.web.enabled = false;
            continue;
        }
        if (option == "--fullscreen") {
            commandLine.fullscreen = true;
            continue;
        }
        if (option == "--no-midi" || option == "--list-midi") {
            if (option == "--no-midi") commandLine.midi.ports.enabled = false;
            if (option == "--list-midi") commandLine.listMidi = true;
            continue;
        }
        // An option with a value has to be named both here and in the chain below. Missing here,
        // it is reported as unknown; missing there, it ends in the last branch as a bad value.
        const bool takesValue = option == "--data" || option == "--frames" || option == "--fps" || option == "--seed" ||
                                option == "--share-sink" || option == "--output" || option == "--web-port" ||
                                option == "--web-key" || option == "--record" || option == "--replay" ||
                                option == "--render" || option == "--render-scale" || option == "--midi" ||
                                option == "--midi-map" || option == "--frames-from" || option == "--frames-to" ||
                                option == "--audio-in" || option == "--autopilot";
        if (!takesValue) {
            error = "unknown option: " + option;
            return false;
        }
        if (i + 1 >= argc) {
            error = option + " needs a value";
            return false;
        }
        // The next argument is taken as the value whatever it looks like, leading dashes included,
        // and stepping i past it keeps the loop from reading it as an option.
        const std::string value = argv[++i];
        std::uint64_t whole = 0;
        double decimal = 0;
        ofAudioSource audioSource;
        std::string audioError;
        if (option == "--data") {
            commandLine.dataPath = value;
        } else if (option == "--share-sink" && !value.empty()) {
            // From here most branches test the value along with the name, so an option whose value
            // is refused matches none of them and reaches the error at the end.
            commandLine.share.sinkDescription = value;
        } else if (option == "--output") {
            // Read when the publication opens: an output that cannot be used is reported and the others run.
            commandLine.share.outputs.push_back(value);
        } else if (option == "--frames" && parseWhole(value, maximumFrames, whole)) {
            // The cast loses nothing where long has 64 bits, as parseWhole has already held the
            // count to maximumFrames. A count of 0 is kept as a limit, unlike a negative one.
            commandLine.run.maxFrames = static_cast<long>(whole);
        } else if (option == "--fps" && parseDecimal(value, 0, 1000, decimal)) {
            commandLine.run.targetFps = decimal;
        } else if (option == "--seed" && parseWhole(value, UINT32_MAX, whole)) {
            // The maximum given to parseWhole is the largest 32-bit value, so the narrowing cannot
            // change a seed: 4294967295 passes, 4294967296 is refused.
            commandLine.run.randomSeed = static_cast<std::uint32_t>(whole);
        } else if (option == "--web-port" && parseWhole(value, 65535, whole)) {
            commandLine.web.port = static_cast<int>(whole);
        } else if (option == "--web-key" && ofWebKeyWellFormed(value)) {
            commandLine.web.key = value;
        } else if (option == "--record" && !value.empty()) {
            commandLine.performance.recordPath = value;
        } else if (option == "--replay" && !value.empty()) {
            commandLine.performance.replayPath = value;
        } else if (option == "--render" && !value.empty()) {
            commandLine.performance.renderPath = value;
        } else if (option == "--midi" && !value.empty()) {
            commandLine.midi.ports.nameFilter = value;
        } else if (option == "--midi-map" && !value.empty()) {
            commandLine.midi.mappingPath = value;
        } else if (option == "--frames-from" && parseWhole(value, maximumFrames, whole)) {
            commandLine.performance.framesFrom = whole;
        } else if (option == "--frames-to" && parseWhole(value, maximumFrames, whole)) {
            commandLine.performance.framesTo = whole;
        } else if (option == "--audio-in" && ofAudioSource::parse(value, audioSource, audioError)) {
            // The source is parsed here only to check it; the settings keep the text as typed.
            // When parsing fails, audioError holds the reason, and the last branch adds it in
            // brackets.
            commandLine.modulation.audioSource = value;
        } else if (option == "--autopilot") {
            // The sources' parser writes its own message into error, so a failure returns at once
            // and does not fall through to the general one, which would overwrite it.
            if (!parseAutopilotSources(value, commandLine.autopilotSources, error)) return false;
        } else if (option == "--render-scale" && parseDecimal(value, 1, 8, decimal)) {
            commandLine.performance.renderScale = static_cast<float>(decimal);
        } else {
            error = "bad value for " + option + ": " + value + (audioError.empty() ? "" : " (" + audioError + ")");
            return false;
        }
    }
    // Options are checked against each other only once all are read, so their order does not
    // matter: --overdub may stand before the --replay it needs.
    return checkCombination(commandLine, error);
}
