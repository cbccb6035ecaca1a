#pragma once

#include <memory>
#include <string>
#include <vector>

// Announces services of this program on the local network with zeroconf (DNS-SD over mDNS, through the Avahi
// daemon), so that controllers find it without an address typed in: the OSC control port as "_osc._udp", a web
// surface as "_http._tcp". The daemon is spoken to on a thread of its own; nothing here waits on it.
// Without a daemon (or a system bus) the first announcement says so in one line and the program runs on.
// A name taken on the network is replaced by Avahi's next alternative ("Lumenograph #2").
class ofZeroconfAnnouncer {
public:
    ofZeroconfAnnouncer();
    ~ofZeroconfAnnouncer();
    ofZeroconfAnnouncer(const ofZeroconfAnnouncer&) = delete;
    ofZeroconfAnnouncer& operator=(const ofZeroconfAnnouncer&) = delete;

    // Announces `type` ("_osc._udp") on `port` under `name`, or moves an earlier announcement of that type to
    // `port`. The same type and port again does nothing.
    void announce(const std::string& name, const std::string& type, int port);

private:
    struct Daemon;
    std::unique_ptr<Daemon> daemon_;
    bool unavailable_ = false;
};
