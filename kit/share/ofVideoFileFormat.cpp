// The video file formats, by extension.
#include "share/ofVideoFileFormat.h"

#include <algorithm>
#include <cctype>

namespace {

// An MP4 normally needs the index written when it is closed; fragments of 1000 ms make what is
// already on disk playable without it.
constexpr ofVideoFileFormat formats[] = {
    {".mp4", "MP4", ofVideoCodec::H264, false, "mp4mux", "fragment-duration=1000"},
    {".mkv", "Matroska", ofVideoCodec::H264, true, "matroskamux", ""},
    {".webm", "WebM", ofVideoCodec::VP, true, "webmmux", ""},
};

}  // namespace

// Matches the lowercased end of the path, so "Show.MP4" finds ".mp4". The result points into the
// static table and must not be freed.
const ofVideoFileFormat* ofVideoFileFormatOf(const std::string& path) {
    std::string name = path;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const ofVideoFileFormat& format : formats) {
        const std::string extension = format.extension;
        // Strictly longer: a bare ".mp4" has no name before the extension and does not match.
        if (name.size() > extension.size() &&
            name.compare(name.size() - extension.size(), extension.size(), extension) == 0) {
            return &format;
        }
    }
    return nullptr;
}

const char* ofVideoFileExtensions() { return ".mp4, .mkv or .webm"; }
