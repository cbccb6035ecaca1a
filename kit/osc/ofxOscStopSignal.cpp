// An eventfd that wakes the listener thread to stop it.
#include "osc/ofxOscStopSignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

bool ofxOscStopSignal::open(std::string& error) {
    fd_ = ofxOscFileDescriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!fd_.isOpen()) error = std::strerror(errno);
    return fd_.isOpen();
}

void ofxOscStopSignal::raise() const {
    const std::uint64_t one = 1;
    // Only an overflowing counter could make this fail, and then the signal is already raised.
    [[maybe_unused]] const ssize_t written = ::write(fd_.get(), &one, sizeof one);
}

int ofxOscStopSignal::fd() const { return fd_.get(); }
