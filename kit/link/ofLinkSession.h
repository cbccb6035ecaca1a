#pragma once

// Ableton Link: the instrument as one peer of the Link session on the local network, its tempo and beat.

#include <memory>

// Off until enabled: an unenabled session sends and hears nothing on the network. Its calls are the ones Link
// allows on the application's thread: they never block on the network.
class ofLinkSession {
public:
    // The beat counted within bars of `barBeats` beats, as every peer of the session agrees on it.
    struct Timing {
        double bpm = 0;
        double beat = 0;
    };

    ofLinkSession();
    ~ofLinkSession();
    ofLinkSession(const ofLinkSession&) = delete;
    ofLinkSession& operator=(const ofLinkSession&) = delete;

    // Joins the session with `bpm` as this peer's tempo until it meets others.
    void enable(double bpm);
    bool isEnabled() const { return link_ != nullptr; }
    // The session's tempo and beat now.
    Timing timingNow(double barBeats) const;
    // Gives the session a new tempo, from now.
    void setTempo(double bpm);

private:
    struct Session;
    std::unique_ptr<Session> link_;
};
