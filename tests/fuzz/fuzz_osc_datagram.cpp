// Feeds arbitrary bytes to the datagram decoder, as the receiver does with whatever arrives.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/ofLog.h"
#include "osc/ofxOscDecode.h"
#include "osc/ofxOscPacketCheck.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ofSetLogWarningsEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    std::vector<ofxOscMessage> messages;
    std::string error;
    const bool decoded = ofxOscDecodeDatagram(bytes, size, messages, error);
    if (!decoded && !messages.empty()) __builtin_trap();
    // oscpack refusing a datagram the check passed means the two read it differently, and the
    // check may then be passing datagrams that oscpack reads out of bounds.
    std::string checkError;
    if (decoded != ofxOscCheckPacket(bytes, size, checkError)) __builtin_trap();
    return 0;
}
