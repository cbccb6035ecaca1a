// Frame pacing to a target rate, and the measured frame rate.
#include "app/ofFramePacer.h"

#include <algorithm>
#include <thread>

ofFramePacer::ofFramePacer(double targetFps)
    : period_(targetFps > 0 ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / targetFps))
                            : Clock::duration::zero()) {}

void ofFramePacer::waitForNextFrame() {
    Clock::time_point now = Clock::now();
    if (period_ > Clock::duration::zero()) {
        if (!started_ || now - nextDeadline_ > period_) {
            // First frame, or fell behind by more than a frame: restart the schedule instead of racing to catch up.
            nextDeadline_ = now + period_;
        } else {
            std::this_thread::sleep_until(nextDeadline_);
            nextDeadline_ += period_;
            now = Clock::now();
        }
    }
    recordFrame(now);
}

void ofFramePacer::recordFrame(Clock::time_point now) {
    if (started_) {
        const double seconds = std::chrono::duration<double>(now - lastFrame_).count();
        if (seconds > 0) {
            const float instant = static_cast<float>(1.0 / seconds);
            // A light smoothing keeps the reported rate steady without lagging far behind changes.
            frameRate_ = frameRate_ == 0.0f ? instant : frameRate_ * 0.9f + instant * 0.1f;
        }
    }
    lastFrame_ = now;
    started_ = true;
}

double ofPacedFrameRate(double targetFps, int refreshRate, bool vsync) {
    if (targetFps <= 0 || !vsync || refreshRate <= 0) return std::max(targetFps, 0.0);
    return std::min(targetFps, static_cast<double>(refreshRate));
}
