// A Link session held by this peer: each call captures the application's view of the session state and commits
// what it changed.
#include "link/ofLinkSession.h"

#include <ableton/Link.hpp>

struct ofLinkSession::Session {
    explicit Session(double bpm) : link(bpm) {}
    ableton::Link link;
};

ofLinkSession::ofLinkSession() = default;

ofLinkSession::~ofLinkSession() {
    if (link_) link_->link.enable(false);
}

void ofLinkSession::enable(double bpm) {
    if (link_) return;
    link_ = std::make_unique<Session>(bpm);
    link_->link.enable(true);
}

ofLinkSession::Timing ofLinkSession::timingNow(double barBeats) const {
    if (!link_) return {};
    const auto state = link_->link.captureAppSessionState();
    const auto now = link_->link.clock().micros();
    return {state.tempo(), state.beatAtTime(now, barBeats)};
}

void ofLinkSession::setTempo(double bpm) {
    if (!link_) return;
    auto state = link_->link.captureAppSessionState();
    state.setTempo(bpm, link_->link.clock().micros());
    link_->link.commitAppSessionState(state);
}

