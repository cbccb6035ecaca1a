#pragma once

// A glide from the stage's settings to a scene's, one step a frame.

#include "PerformerSettings.h"
#include "controlTable.h"

#include <chrono>
#include <string>
#include <vector>

// One control a morph's step moves: a fader to `value` (in its setting's units), or a switch to flip.
struct SceneMove {
    const ControlRow* row = nullptr;
    float value = 0;
};

// Faders glide linearly over the morph's time, by the frame clock, and reach the scene's values exactly on its
// last step. A switch that turns something on (links shown, links curved) flips on the first step, so what the
// faders shape is seen while they glide; one that turns something off flips on the last step, once the faders
// are there. A control the performer takes during the morph leaves it.
class SceneMorph {
public:
    using Clock = std::chrono::steady_clock;

    void start(const PerformerSettings& from, const PerformerSettings& to, double seconds, Clock::time_point now);
    void cancel() { running_ = false; }
    bool running() const { return running_; }
    // The performer moved the control at `address`: the morph leaves it where the performer put it.
    void release(const std::string& address);
    // The moves of the step at `now`: each fader whose value changed since the last step, each switch whose time
    // has come. The last step (at the morph's end) leaves the morph stopped.
    const std::vector<SceneMove>& step(Clock::time_point now);

private:
    struct Glide {
        const ControlRow* row;
        float from, to, last;
        bool switchOn;  // a switch: flips on the first step when it turns on, else on the last
    };
    static float valueAt(const Glide& glide, double progress);
    bool stepGlide(Glide& glide, double progress, bool first);

    std::vector<Glide> glides_;
    std::vector<SceneMove> moves_;
    Clock::time_point start_;
    double seconds_ = 0;
    bool running_ = false;
    bool stepped_ = false;
};
