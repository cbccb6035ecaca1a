#pragma once

// The instrument's musical time: a tempo, and a beat moved on by one frame's worth at each frame, so that a replay
// counts the very beats of the live run whatever its sources did.

#include <cstdint>

class TempoClock {
public:
    static constexpr double defaultBpm = 120, slowestBpm = 20, fastestBpm = 300;
    static constexpr double barBeats = 4;

    // What the beat gives the modulation for a frame: a pulse on the frame a beat begins, one on the frame a
    // bar begins, and where the frame stands within its beat (0..1).
    struct FrameSignals {
        bool beatPulse = false;
        bool barPulse = false;
        float phase = 0;
    };

    // The frames a second the beat is counted in (a replay's are the recording's).
    void setFrameRate(double framesPerSecond);
    // The frame's step: the beat moves on by the tempo's share of one frame while the clock runs.
    void advanceFrame();
    FrameSignals frameSignals() const { return signals_; }
    // Whether this frame's step crossed into a new beat (subdivisions 1) or half-beat (2).
    bool crossed(int subdivisions) const { return subdivisions == 2 ? crossedHalf_ : signals_.beatPulse; }

    // False, changing nothing, for a tempo that is not a number between slowestBpm and fastestBpm.
    bool setBpm(double bpm);
    double bpm() const { return bpm_; }
    // The tempo's share of one frame, in beats.
    double beatsPerFrame() const { return bpm_ / 60.0 / framesPerSecond_; }
    // Puts the beat at `barBeat` (0..barBeats) within its bar by the shortest move. A move back across a beat
    // pulses it only once; a move on past one pulses it at the next step. False for a value out of range.
    bool setBarBeat(double barBeat);
    double beat() const { return beat_; }
    double barBeat() const;

    // Transport: start puts the beat at the first of a bar and runs; stop holds the beat; resume runs it on.
    void start();
    void stop() { running_ = false; }
    void resume() { running_ = true; }
    bool running() const { return running_; }

private:
    double bpm_ = defaultBpm;
    double framesPerSecond_ = 60;
    double beat_ = 0;
    bool running_ = true;
    // The last beat, half-beat and bar pulsed; -1 before the first.
    std::int64_t lastBeat_ = -1, lastHalf_ = -1, lastBar_ = -1;
    FrameSignals signals_;
    bool crossedHalf_ = false;
};
