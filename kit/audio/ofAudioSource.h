#pragma once

// The sources audio in can listen to, read from their names on the command line.

#include <string>

struct ofAudioSource {
    enum class Kind { System, Jack, Pulse, File };
    Kind kind = Kind::System;
    // The pulse device's name, or the file's path.
    std::string name;
    // JACK only: one input port, connected to nothing, for a source the performer connects (a server without
    // physical capture ports has none to connect it to).
    bool unconnected = false;

    // Reads "default", "jack", "pulse:NAME" or "file:PATH"; false with the reason in `error` otherwise.
    static bool parse(const std::string& text, ofAudioSource& source, std::string& error);
    // The GStreamer elements that give the sound, up to its raw audio, as a pipeline description whose first
    // element is named "source".
    std::string pipelineHead() const;
    // The property of "source" that takes `name` ("location", "device"), or empty.
    const char* nameProperty() const;
};
