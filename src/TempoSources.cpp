// The live sources of the tempo, each frame: the transport and tempo of a MIDI clock, the Link session, and who
// leads.
#include "TempoSources.h"

#include <cmath>

namespace {

ofxOscMessage messageTo(const char* address) {
    ofxOscMessage message;
    message.setAddress(address);
    message.setQueuedBy(ofxOscMessage::QueuedBy::Instrument);
    return message;
}

const char* transportAddress(ofMidiClock message) {
    switch (message) {
        case ofMidiClock::Start: return tempoAddress::start;
        case ofMidiClock::Stop: return tempoAddress::stop;
        default: return tempoAddress::resume;
    }
}

// The shortest way from one place in a bar to another, in beats.
double barDistance(double from, double to) {
    // fmod keeps the sign of the difference and leaves it within a bar either way, so one
    // correction is enough. From 3.9 to 0.1 the difference is -3.8, which becomes 0.2 forward;
    // exactly half a bar comes out as +2.
    double move = std::fmod(to - from, TempoClock::barBeats);
    if (move > TempoClock::barBeats / 2) move -= TempoClock::barBeats;
    if (move <= -TempoClock::barBeats / 2) move += TempoClock::barBeats;
    return move;
}

}  // namespace

// Any name not listed, the empty one included, reads as Controller, which is how a tempo message
// without a source name is taken.
TempoSources::Source TempoSources::sourceNamed(const std::string& name) {
    for (const Source source : {Source::Tap, Source::Midi, Source::Link}) {
        if (name == nameOf(source)) return source;
    }
    return Source::Controller;
}

const char* TempoSources::nameOf(Source source) {
    switch (source) {
        case Source::Tap: return "tap";
        case Source::Midi: return "midi";
        case Source::Link: return "link";
        default: return "controller";
    }
}

ofxOscMessage tempoMessage(double bpm, TempoSources::Source source) {
    ofxOscMessage message = messageTo(tempoAddress::tempo);
    message.addFloatArg(static_cast<float>(bpm));
    if (source != TempoSources::Source::Controller) message.addStringArg(TempoSources::nameOf(source));
    return message;
}

void TempoSources::poll(const TempoClock& clock, std::vector<ofxOscMessage>& out) {
    pollMidi(clock, out);
    pollLink(clock, out);
}

void TempoSources::pollMidi(const TempoClock& clock, std::vector<ofxOscMessage>& out) {
    for (const ofMidiClock message : midi_.takeTransport()) {
        leader_ = Source::Midi;
        out.push_back(messageTo(transportAddress(message)));
    }
    const auto timing = midi_.timingAt(MidiClockFollower::Clock::now());
    if (!timing) return;
    // midiBpm_ moves only while MIDI leads, so under another leader slow changes add up against
    // the tempo it last led with, and MIDI takes over once they pass midiSpeaks. From the initial
    // 0, the first measured tempo above 1 takes the lead.
    if (std::fabs(timing->bpm - midiBpm_) > midiSpeaks) leader_ = Source::Midi;
    if (leader_ != Source::Midi) return;
    midiBpm_ = timing->bpm;
    if (std::fabs(timing->bpm - clock.bpm()) > midiFollowed) {
        // A tenth of a beat a minute is finer than the clock's jitter lets it be measured.
        out.push_back(tempoMessage(std::round(timing->bpm * 10) / 10, Source::Midi));
    }
    if (clock.running()) follow(clock, timing->beat, out);
}

void TempoSources::pollLink(const TempoClock& clock, std::vector<ofxOscMessage>& out) {
    if (!link_.isEnabled()) return;
    const ofLinkSession::Timing session = link_.timingNow(TempoClock::barBeats);
    if (std::fabs(session.bpm - linkBpm_) > sameBpm) {
        linkBpm_ = session.bpm;
        leader_ = Source::Link;
    }
    if (leader_ == Source::Link) {
        if (std::fabs(session.bpm - clock.bpm()) > sameBpm) out.push_back(tempoMessage(session.bpm, Source::Link));
        if (clock.running()) follow(clock, session.beat, out);
    } else if (std::fabs(clock.bpm() - linkBpm_) > sameBpm) {
        // Noting the tempo handed over keeps the next poll from taking it for a peer's change and
        // giving Link the lead.
        link_.setTempo(clock.bpm());
        linkBpm_ = clock.bpm();
    }
}

void TempoSources::follow(const TempoClock& clock, double beat, std::vector<ofxOscMessage>& out) {
    // The second fmod brings a negative beat into the bar: -0.5 stays -0.5 after the first, then
    // gives 3.5.
    const double barBeat = std::fmod(std::fmod(beat, TempoClock::barBeats) + TempoClock::barBeats, TempoClock::barBeats);
    // Within one frame's share, 1/30 of a beat at 120 beats a minute and 60 frames a second, the
    // clock is left alone, so it is not nudged at every frame.
    if (std::fabs(barDistance(clock.barBeat(), barBeat)) <= clock.beatsPerFrame()) return;
    ofxOscMessage message = messageTo(tempoAddress::beat);
    message.addFloatArg(static_cast<float>(barBeat));
    out.push_back(message);
}
