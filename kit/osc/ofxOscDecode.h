#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "osc/ofxOscMessage.h"

// Decodes one UDP datagram into messages appended in order to `out`; bundles, nested too, are
// flattened and their time tags ignored. The structure is checked (ofxOscCheckPacket) before
// oscpack reads anything. int32, int64, float and string arguments are kept; other types are
// dropped from their message, with a warning (at most one a second).
// Never throws. A malformed datagram gives false, a short reason in `error`, and appends nothing.
bool ofxOscDecodeDatagram(const char* data, std::size_t size, std::vector<ofxOscMessage>& out, std::string& error);
