// The web surface's owner on the frame thread: starts and stops the server's thread, announces the surface.
#include "web/ofWebControlServer.h"

#include "base/ofLog.h"
#include "web/ofWebAccess.h"
#include "web/ofWebKey.h"
#include "web/ofWebServerLoop.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <unistd.h>

#include <future>

namespace {

// Every address of the machine a browser could reach the server at, IPv4 first; link-local IPv6 is left out.
std::vector<std::string> hostAddresses() {
    // Collected apart and joined at the end, since the system may list the two families in any
    // order.
    std::vector<std::string> v4, v6;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {"localhost"};
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface can be listed without an address, so the pointer is tested before its
        // family is read.
        if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP)) continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (entry->ifa_addr->sa_family == AF_INET) {
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
            v4.push_back(text);
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            const in6_addr& address = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
            if (IN6_IS_ADDR_LINKLOCAL(&address)) continue;
            ::inet_ntop(AF_INET6, &address, text, sizeof text);
            // A URL needs brackets around an IPv6 address, to tell its colons from the one before
            // the port.
            v6.push_back(std::string("[") + text + "]");
        }
    }
    ::freeifaddrs(list);
    v4.insert(v4.end(), v6.begin(), v6.end());
    return v4;
}

}  // namespace

ofWebControlServer::ofWebControlServer() = default;

// A std::thread destroyed while still joinable ends the program, so the thread is joined first.
ofWebControlServer::~ofWebControlServer() { stop(); }

bool ofWebControlServer::start(const ofWebSurfaceSettings& settings, ofxOscReceiver& receiver) {
    // A running server is ended first, so its thread is gone before the key and the loop are
    // replaced.
    stop();
    const std::string keyPath = settings.key.empty() ? ofWebKeyPath() : "";
    std::string error;
    key_ = settings.key;
    // A key from the settings wins and leaves the key file untouched; keyPath is then empty, which
    // the texts below use to tell the two cases apart.
    if (key_.empty() && !ofWebLoadOrCreateKey(keyPath, key_, error)) {
        ofLogError("web") << "cannot use the key file " << keyPath << ": " << error << "; no control surface";
        return false;
    }
    const std::string keyPlace = keyPath.empty()
                                     ? "The key was given to the instrument with --web-key."
                                     : "The key is kept in " + keyPath + " on the instrument's machine.";
    loop_ = std::make_unique<ofWebServerLoop>(key_, keyPlace, settings, receiver, feedback_);
    std::promise<std::pair<int, std::string>> ready;
    auto bound = ready.get_future();
    thread_ = std::thread([this, &ready, port = settings.port] { loop_->run(port, ready); });
    // Waits until the server's thread reports its port or an error. `ready` lives on this stack
    // and is only lent to the thread, so start must not return before the answer.
    const auto [port, listenError] = bound.get();
    if (!listenError.empty()) {
        ofLogError("web") << "cannot serve the control surface on TCP port " << settings.port << ": " << listenError;
        // The thread was started even though listening failed, so it is joined and the loop
        // dropped as in a normal stop.
        stop();
        return false;
    }
    // Set only after success, as a port other than 0 is what isRunning reports. When the settings
    // ask for port 0, this is the port really bound.
    port_ = port;
    announce(settings, keyPath);
    return true;
}

void ofWebControlServer::announce(const ofWebSurfaceSettings& settings, const std::string& keyPath) const {
    // With standard error redirected, say to a log file, the lines name where the key is kept
    // instead of showing it.
    const bool toTerminal = ::isatty(STDERR_FILENO) == 1;
    const std::string where = keyPath.empty() ? "given by --web-key" : "in " + keyPath;
    for (const std::string& host : hostAddresses()) {
        const std::string url = "http://" + host + ":" + std::to_string(port_) + "/";
        ofLogPlainNotice() << "control surface at " << url << (toTerminal ? "?key=" + key_ : " (key " + where + ")");
    }
}

void ofWebControlServer::stop() {
    if (thread_.joinable()) {
        loop_->quit();
        // The thread runs inside the loop object, so it must have ended before loop_ is reset. A
        // second stop finds nothing to join and does no harm.
        thread_.join();
    }
    loop_.reset();
    port_ = 0;
}

bool ofWebControlServer::isRunning() const { return port_ != 0; }

int ofWebControlServer::port() const { return port_; }

const std::string& ofWebControlServer::key() const { return key_; }

void ofWebControlServer::setControls(const std::vector<ofWebControl>& controls) {
    // Without a running server the list is dropped, not kept for the next start.
    if (loop_) loop_->setControls(controls);
}

// The store belongs to this object and not to the loop, so messages published while stopped are
// there for the next start.
void ofWebControlServer::publish(const ofxOscMessage& message) { feedback_.publish(message); }

bool ofWebControlServer::previewWatched() const { return loop_ && loop_->previewWatched(); }

void ofWebControlServer::publishPreview(const std::vector<std::uint8_t>& jpeg) {
    if (loop_) loop_->publishPreview(jpeg);
}

ofWebServerCounters ofWebControlServer::counters() const {
    // Stays at its initial values when no server is running.
    ofWebServerCounters counters;
    if (loop_) loop_->readCounters(counters);
    return counters;
}
