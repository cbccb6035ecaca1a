// The service manager's notifications, through libsystemd's sd_notify.
#include "service/ofServiceNotifier.h"

#include "base/ofLog.h"

#include <systemd/sd-daemon.h>

#include <cstdint>
#include <cstring>

ofServiceNotifier::ofServiceNotifier() {
    std::uint64_t watchdogMicroseconds = 0;
    // Positive only when WATCHDOG_USEC is set for this very process (WATCHDOG_PID, when given, is ours).
    if (sd_watchdog_enabled(0, &watchdogMicroseconds) > 0 && watchdogMicroseconds > 0) {
        pingInterval_ = std::chrono::microseconds(watchdogMicroseconds / 2);
    }
}

void ofServiceNotifier::frameDrawn() {
    const Clock::time_point now = Clock::now();
    if (!ready_) {
        ready_ = true;
        lastPing_ = now;
        notify("READY=1");
        return;
    }
    if (pingInterval_ && now - lastPing_ >= *pingInterval_) {
        lastPing_ = now;
        notify("WATCHDOG=1");
    }
}

// A manager gone for good would fail every ping: said once.
void ofServiceNotifier::notify(const char* state) {
    const int sent = sd_notify(0, state);
    if (sent >= 0 || failureReported_) return;
    failureReported_ = true;
    ofLogWarning("service") << "cannot tell the service manager " << state << ": " << std::strerror(-sent);
}
