#pragma once

// The tempo clock's live sources, MIDI clock, tap tempo and Ableton Link, turned into control messages. The
// latest source to speak leads: the clock follows the leader's tempo and, for a clock that has one (MIDI clock,
// Link), its beat; Link follows the clock whenever another source leads.

#include "MidiClockFollower.h"
#include "TapTempo.h"
#include "TempoClock.h"
#include "link/ofLinkSession.h"
#include "osc/ofxOscMessage.h"

#include <string>
#include <vector>

namespace tempoAddress {
inline constexpr const char* tap = "/tap";
inline constexpr const char* tempo = "/tempo";
inline constexpr const char* beat = "/tempo/beat";
inline constexpr const char* start = "/tempo/start";
inline constexpr const char* stop = "/tempo/stop";
inline constexpr const char* resume = "/tempo/continue";
// For the pages alone: the tempo, and the beat within the bar (1..4).
inline constexpr const char* pageBpm = "/tempo/bpm";
inline constexpr const char* pageCount = "/tempo/count";
}  // namespace tempoAddress

class TempoSources {
public:
    // Who spoke last: a controller (or a page, or a replay), a tap, a MIDI clock, the Link session.
    enum class Source { Controller, Tap, Midi, Link };
    // A source's tempo differing by less than this is the same tempo; a MIDI clock's measure must move by more
    // than its jitter before it speaks.
    static constexpr double sameBpm = 0.005, midiSpeaks = 1.0, midiFollowed = 0.1;

    // Joins the Link session, with the clock's tempo: the session speaks only once a peer's tempo differs from it.
    void startLink(double bpm) {
        link_.enable(bpm);
        linkBpm_ = bpm;
    }
    // A MIDI clock message, on its input's thread.
    void hearMidiClock(ofMidiClock message, MidiClockFollower::Clock::time_point at) { midi_.hear(message, at); }
    // A tap now: the tempo once two taps make one.
    std::optional<double> tap(TapTempo::Clock::time_point at) { return tap_.tap(at); }

    // The source that sent a tempo message: its name in the message, or none for a controller's.
    static Source sourceNamed(const std::string& name);
    static const char* nameOf(Source source);
    // The latest tempo message came from `source`: it leads.
    void heard(Source source) { leader_ = source; }
    Source leader() const { return leader_; }

    // Once a frame, after the clock's step and before the drain: what the sources say, as control messages
    // appended to `out` (a tempo, a move of the beat, the transport), and the clock's tempo handed to Link when
    // another source leads.
    void poll(const TempoClock& clock, std::vector<ofxOscMessage>& out);

private:
    void pollMidi(const TempoClock& clock, std::vector<ofxOscMessage>& out);
    void pollLink(const TempoClock& clock, std::vector<ofxOscMessage>& out);
    // A move of the clock's beat to `beat`, when they differ by more than a frame's share.
    void follow(const TempoClock& clock, double beat, std::vector<ofxOscMessage>& out);

    Source leader_ = Source::Controller;
    MidiClockFollower midi_;
    // The MIDI clock's tempo as it last spoke.
    double midiBpm_ = 0;
    TapTempo tap_;
    ofLinkSession link_;
    // The session's tempo as last seen or set here: a different one is another peer's.
    double linkBpm_ = 0;
};

// A tempo message: `/tempo bpm`, with the source's name unless a controller sent it.
ofxOscMessage tempoMessage(double bpm, TempoSources::Source source);
