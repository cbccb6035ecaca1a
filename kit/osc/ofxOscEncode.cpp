// OSC bundles encoded with oscpack into a caller's buffer.
#include "osc/ofxOscEncode.h"

#include <osc/OscOutboundPacketStream.h>

#include <cstdint>
#include <type_traits>

namespace {

void appendArg(osc::OutboundPacketStream& packet, const ofxOscArg& arg) {
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            // The string goes in as a C string, the form oscpack's stream writes as an OSC string.
            if constexpr (std::is_same_v<T, std::string>) {
                packet << value.c_str();
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                // std::int64_t and osc::int64 can be distinct types of the same width; the cast
                // selects the 64-bit overload instead of leaving the call ambiguous.
                packet << static_cast<osc::int64>(value);
            } else {
                packet << value;
            }
        },
        arg);
}

}  // namespace

std::size_t ofxOscEncodeBundle(const ofxOscMessage* messages, std::size_t count, char* buffer, std::size_t capacity) {
    try {
        osc::OutboundPacketStream packet(buffer, capacity);
        packet << osc::BeginBundleImmediate;
        // With a count of 0 the loop adds nothing and the result is a bare 16-byte bundle header,
        // so a returned 0 can only mean failure.
        for (std::size_t i = 0; i < count; ++i) {
            packet << osc::BeginMessage(messages[i].getAddress().c_str());
            for (const ofxOscArg& arg : messages[i].getArgs()) appendArg(packet, arg);
            packet << osc::EndMessage;
        }
        packet << osc::EndBundle;
        return packet.Size();
    } catch (const osc::OutOfBufferMemoryException&) {
        return 0;
    }
}
