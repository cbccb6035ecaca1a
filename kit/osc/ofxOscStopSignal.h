#pragma once

#include <string>

#include "osc/ofxOscFileDescriptor.h"

// Tells a thread blocked in poll() to stop. Backed by an eventfd, which stays readable once
// raised: a raise that comes before the thread starts waiting is not lost.
class ofxOscStopSignal {
public:
    // false with `error` set to the system's reason.
    bool open(std::string& error);
    void raise() const;
    // Readable once raised.
    int fd() const;

private:
    ofxOscFileDescriptor fd_;
};
