#pragma once

#include <cstddef>

#include "osc/ofxOscMessage.h"

// Encodes `count` messages as one OSC bundle with the immediate time tag into `buffer`. Returns the bundle's
// size, or 0 when it does not fit `capacity` (nothing usable is left in the buffer then). Never throws.
std::size_t ofxOscEncodeBundle(const ofxOscMessage* messages, std::size_t count, char* buffer, std::size_t capacity);
