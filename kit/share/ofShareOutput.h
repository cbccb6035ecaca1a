#pragma once

#include "base/ofDefaults.h"

#include <optional>
#include <string>
#include <vector>

// A property set on a named element of an output after its description is built. What the user typed (a host,
// a path) goes through here and never into the description, so it cannot add or change elements.
struct ofShareProperty {
    std::string element;
    std::string property;
    std::string value;
};

// One destination of the frames: a branch behind the pipeline's tee, after its own leaky queue.
struct ofShareOutput {
    // How the user named it (a URI, a sink description) or the socket's path; every line about it names this.
    std::string label;
    // The branch in gst-launch syntax, fed with the BGRA frames. Empty for the shared-memory socket.
    std::string description;
    std::vector<ofShareProperty> properties;
    // Set for the shared-memory socket, whose readers are counted.
    std::string socketPath;
    // What it carries, for the announcement: "H.264 in MPEG-TS over SRT".
    std::string carries;
    // A gst-launch-1.0 command that shows the frames on the receiving side; empty when none applies.
    std::string receiveCommand;
    // A session description for players (RTP only), and the file name it is written under.
    std::string sessionDescription;
    std::string sessionFileName;
    // A recording: the path given, which is moved to the first free NAME-2.EXT, NAME-3.EXT... when taken.
    bool isFile = false;
    // Ended by the end of its stream when the run ends, and waited for, so that its last frames and what closes
    // it reach the sink: a recording, and a sink the user described (which may well write a file).
    bool finishedAtEnd = false;

    // For a recording: records to `path` instead of the path given.
    void recordTo(const std::string& path);

    static ofShareOutput socket(const std::string& socketPath);
    static ofShareOutput described(const std::string& sinkDescription);
};

// What a named output is built with.
struct ofShareEncoders {
    // x264enc is there (gstreamer1.0-plugins-ugly); VP8 (plugins-good) stands in when it is not.
    bool h264 = true;
    // Frames a second, for the keyframe interval and the session description; 0 is taken as 60.
    double framerate = ofDefaultFrameRate;
};

// Reads one --output: "srt://HOST:PORT" (caller), "srt://:PORT" (listener), "rtp://HOST:PORT", "v4l2:///dev/videoN"
// or a file ending in .mkv, .mp4 or .webm. Nothing, with the reason in `error`, for anything else.
std::optional<ofShareOutput> ofParseShareOutput(const std::string& uri, const ofShareEncoders& encoders,
                                                std::string& error);

// The encoders this machine's GStreamer has.
ofShareEncoders ofFindShareEncoders(double framerate);
