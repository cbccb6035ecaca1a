#pragma once

// The one line of a control message the instrument refuses: `ignored ADDRESS : REASON`. A peer can send the same
// refused message without end, so each address's line is written once a second at most, and the next one says how
// many were held back.

#include "base/ofRateLimiter.h"

#include <map>
#include <string>

class IgnoredLines {
public:
    // `address` is a control's, from the control table: the lines of unknown addresses are not these.
    void report(const std::string& address, const std::string& reason);

private:
    std::map<std::string, ofRateLimiter> limiters_;
};
