// Tells a service manager that started the program (systemd, Type=notify) that it is up and its frames still turn.
#pragma once

#include <chrono>
#include <optional>

// Called once a frame after the frame is drawn: the first call says READY=1, then WATCHDOG=1 goes out at the
// interval the manager asks for (half its WATCHDOG_USEC, as it recommends). Without a manager (NOTIFY_SOCKET
// unset) nothing is sent. A frame loop that stalls makes no call, so the pings stop and the manager restarts it.
class ofServiceNotifier {
public:
    ofServiceNotifier();
    void frameDrawn();

private:
    void notify(const char* state);

    using Clock = std::chrono::steady_clock;
    bool ready_ = false;
    bool failureReported_ = false;
    std::optional<Clock::duration> pingInterval_;
    Clock::time_point lastPing_;
};
