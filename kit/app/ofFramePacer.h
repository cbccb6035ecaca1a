#pragma once

#include "base/ofDefaults.h"

#include <chrono>

// The rate a loop paced to `targetFps` runs at when the machine keeps up: the display's refresh when vsync holds
// the loop to a slower one, else the target. A refresh of 0 is unknown (as a virtual display reports) and leaves the
// target; a target of 0 is unpaced, and so is the result.
double ofPacedFrameRate(double targetFps, int refreshRate, bool vsync);

// Paces the frame loop to a target rate and measures the rate actually reached.
class ofFramePacer {
public:
    using Clock = std::chrono::steady_clock;

    // 0 or less: unpaced.
    explicit ofFramePacer(double targetFps = ofDefaultFrameRate);

    // Called before each frame: sleeps until the frame is due (the first is due at once), then updates the
    // measured rate.
    void waitForNextFrame();
    // Records a frame that ended at `now` without sleeping (for tests).
    void recordFrame(Clock::time_point now);
    // Frames per second, smoothed over the last frames; 0 before two frames have ended.
    float getFrameRate() const { return frameRate_; }

private:
    Clock::duration period_;
    Clock::time_point nextDeadline_;
    Clock::time_point lastFrame_;
    bool started_ = false;
    float frameRate_ = 0.0f;
};
