#pragma once

// The autopilot: after a while with nobody playing, the instrument plays by itself (a recording's control
// messages, looped, or a generative player of the scenes and slow spawns, or both by turns), and hands back at
// the first touch.

#include "Scenes.h"
#include "files/ofXml.h"
#include "osc/ofxOscMessage.h"
#include "osc/ofxOscReceiver.h"
#include "record/ofRecordFormat.h"

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// The word that names the generative player among the autopilot's sources.
inline constexpr const char* autopilotGenerative = "generative";

// The sources of `--autopilot`: "generative", a recording's path, or several of them joined by commas, which
// take turns. False, with the reason in `error`, when a source is empty.
bool parseAutopilotSources(const std::string& text, std::vector<std::string>& sources, std::string& error);

// The minutes nobody plays before the autopilot takes over: <autopilot><idleMinutes> of config.xml, a decimal
// number (5 when absent; a bad value is reported and the default kept).
double readAutopilotIdleMinutes(const ofXml& root);

// Its messages are queued on the control receiver marked as its own, so they are dispatched and recorded like a
// controller's, and never taken for a touch. Its choices come from a generator of its own.
class Autopilot {
public:
    using Clock = std::chrono::steady_clock;
    // How long a generative turn lasts when it shares the stage with a recording.
    static constexpr double generativeTurnSeconds = 120;
    // The generative player spawns only while fewer balls are on stage: left alone for weeks, the stage must not
    // fill up with balls that a scene's slow life keeps alive.
    static constexpr std::size_t generativeBalls = 60;

    // Reads the recordings among `sources`. False, with the reason in `error`, when one cannot be read.
    bool open(const std::vector<std::string>& sources, std::string& error);
    bool enabled() const { return !turns_.empty(); }
    void setIdleSeconds(double seconds) { idleSeconds_ = seconds; }
    // One line for the console: what it plays, and after how long.
    std::string describe() const;

    // Somebody played: the autopilot stops at once and waits again. True when it was playing.
    bool touched(Clock::time_point now);
    // Once a frame, before the drain: takes over when nobody has played for the idle time, and while it plays
    // queues the frame's messages on `receiver`.
    void step(Clock::time_point now, const Scenes& scenes, std::size_t ballsOnStage, ofxOscReceiver& receiver);
    bool playing() const { return playing_; }
    // What it plays, for the controllers and the pages: "off" while it waits.
    const std::string& showing() const { return showing_; }

private:
    // A recording's control messages by frame; the messages that would touch files (scenes, the MIDI mapping)
    // are left out, as what a scene did is recorded as the controls it moved.
    struct Recording {
        std::string name;
        std::vector<ofRecordedEvent> messages;
        std::uint64_t frameCount = 0;
    };
    struct Turn {
        bool generative = false;
        Recording recording;
        const std::string& name() const;
    };

    void takeOver(Clock::time_point now);
    void startTurn(Clock::time_point now);
    bool turnIsOver(Clock::time_point now) const;
    void playRecording(const Recording& recording);
    void playGenerative(Clock::time_point now, const Scenes& scenes, std::size_t ballsOnStage);
    void morphToAScene(Clock::time_point now, const Scenes& scenes);
    void spawnOnThePath(double seconds);
    void queue(ofxOscMessage message);
    void show(const std::string& what);

    std::vector<Turn> turns_;
    double idleSeconds_ = 300;
    Clock::time_point lastTouch_ = Clock::now();
    bool playing_ = false;
    std::string showing_ = "off";
    std::size_t turn_ = 0;
    Clock::time_point turnStart_;
    // The recording's frame being played and its next message.
    std::uint64_t recordedFrame_ = 0;
    std::size_t nextMessage_ = 0;
    // The generative player: its next morph, its next spawn, and the path's shape.
    Clock::time_point nextMorph_;
    double nextSpawnSeconds_ = 0;
    double pathSpeedX_ = 0, pathSpeedY_ = 0, pathPhaseX_ = 0, pathPhaseY_ = 0;
    int scene_ = 0;
    std::mt19937 random_{std::random_device()()};
    std::vector<ofxOscMessage> queued_;
};
