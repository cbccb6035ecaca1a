// The sources of audio in, by name.
#include "audio/ofAudioSource.h"

namespace {

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// Resets `source` first, so a refused text leaves it at Kind::System with an empty name; `error`
// is written only on refusal.
bool ofAudioSource::parse(const std::string& text, ofAudioSource& source, std::string& error) {
    source = {};
    if (text == "default") return true;
    if (text == "jack") {
        source.kind = Kind::Jack;
        return true;
    }
    for (const auto& [prefix, kind] : {std::pair{"pulse:", Kind::Pulse}, std::pair{"file:", Kind::File}}) {
        // The size test refuses a bare prefix: "file:" falls through to the error, while
        // "file:a.wav" gives the name "a.wav".
        if (startsWith(text, prefix) && text.size() > std::string(prefix).size()) {
            source.kind = kind;
            source.name = text.substr(std::string(prefix).size());
            return true;
        }
    }
    error = "the audio source must be default, jack, pulse:NAME or file:PATH";
    return false;
}

// A file plays at its own pace: the analysis downstream waits on the clock for each piece of it.
std::string ofAudioSource::pipelineHead() const {
    switch (kind) {
        case Kind::System: return "autoaudiosrc name=source";
        case Kind::Jack:
            // With connect=none no capture ports set the channel count, so the caps fix it at one.
            return unconnected ? "jackaudiosrc name=source client-name=lumenograph connect=none ! audio/x-raw,channels=1"
                               : "jackaudiosrc name=source client-name=lumenograph connect=auto";
        case Kind::Pulse: return "pulsesrc name=source client-name=lumenograph";
        case Kind::File: return "filesrc name=source ! decodebin";
    }
    return "";
}

// The name is kept out of pipelineHead's text, so a space or "!" in a path is not read as pipeline
// syntax.
const char* ofAudioSource::nameProperty() const {
    switch (kind) {
        case Kind::Pulse: return "device";
        case Kind::File: return "location";
        default: return "";
    }
}
