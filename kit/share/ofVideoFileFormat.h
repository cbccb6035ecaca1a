#pragma once

// The video files the instrument writes, live recordings and renders alike: which codec and muxer each extension
// stands for.

#include <string>

enum class ofVideoCodec { H264, VP };

struct ofVideoFileFormat {
    const char* extension;
    // The container's name, for a line about it.
    const char* container;
    // The codec the file is meant for, and whether its container also takes VP8 when no H.264 encoder is there.
    ofVideoCodec codec;
    bool takesVp;
    const char* muxer;
    // Further muxer settings for a recording written as the run goes: what was written plays even if the run
    // ends without closing the file.
    const char* liveMuxerSettings;
};

// The format of `path` by its extension, in any case; null for another.
const ofVideoFileFormat* ofVideoFileFormatOf(const std::string& path);
// The extensions, for a line that names them: ".mp4, .mkv or .webm".
const char* ofVideoFileExtensions();
