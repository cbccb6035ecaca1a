// SIGINT and SIGTERM turned into a request to end the frame loop cleanly.
#include "app/ofSignals.h"

#include <csignal>

namespace {
volatile std::sig_atomic_t stopRequested = 0;

extern "C" void onStopSignal(int) { stopRequested = 1; }
}  // namespace

void ofInstallStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool ofStopSignalReceived() { return stopRequested != 0; }
