// Feeds arbitrary text to the recording parser line by line, as a replay reads a file it cannot trust, then
// writes the run it read back out: what was read once must read again the same.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "record/ofRecordFormat.h"

namespace {

ofRecordedRun parse(std::string_view text) {
    ofRecordParser parser;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (parser.readLine(text.substr(start, end - start)) != ofRecordParser::Result::Read && !parser.started()) {
            break;
        }
        start = end + 1;
    }
    return parser.finish();
}

std::string written(const ofRecordedRun& run) {
    std::string text;
    ofAppendHeader(text, run.header);
    for (const ofRecordedImage& image : run.images) ofAppendImage(text, image);
    std::size_t next = 0;
    for (std::uint64_t frame = 0; frame < run.frameCount; ++frame) {
        for (; next < run.events.size() && run.events[next].frame == frame; ++next) ofAppendEvent(text, run.events[next]);
        ofAppendFrameEnd(text, frame);
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ofRecordedRun first = parse({reinterpret_cast<const char*>(data), size});
    if (first.frameCount > 100000) return 0;  // a frame marker far ahead: writing every frame out would be slow
    const std::string text = written(first);
    const ofRecordedRun second = parse(text);
    if (second.events.size() != first.events.size() || second.frameCount != first.frameCount ||
        second.images.size() != first.images.size() || written(second) != text) {
        __builtin_trap();
    }
    return 0;
}
