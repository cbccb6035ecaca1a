#pragma once

// The web control surface as the frame thread sees it: start, stop, the controls and the feedback for pages.

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "osc/ofxOscMessage.h"
#include "osc/ofxOscReceiver.h"
#include "web/ofWebControl.h"
#include "web/ofWebFeedback.h"
#include "web/ofWebServerCounters.h"
#include "web/ofWebSurfaceSettings.h"

class ofWebServerLoop;

// The web control surface: an HTTP and WebSocket server (libsoup on its own GLib main loop, in its own thread)
// that serves the page, queues each page's OSC messages on the receiver as datagrams, and sends every page
// the latest feedback at most 30 times a second. The frame thread only publishes feedback into a store; no
// frame waits on a page and no page waits on a frame.
class ofWebControlServer {
public:
    ofWebControlServer();
    ~ofWebControlServer();
    ofWebControlServer(const ofWebControlServer&) = delete;
    ofWebControlServer& operator=(const ofWebControlServer&) = delete;

    // Serves on settings.port, queueing onto `receiver`, which must outlive the server. On failure one line
    // names the port (or the key file) and the reason, and false: the instrument runs on without a surface.
    // Announces the surface's addresses on standard error, the key itself only to a terminal.
    bool start(const ofWebSurfaceSettings& settings, ofxOscReceiver& receiver);
    // Closes every page and ends the server's thread; start may run again.
    void stop();
    bool isRunning() const;
    // The port listened on, 0 when not running.
    int port() const;
    const std::string& key() const;

    // The controls every page draws; pages connected are sent the new list.
    void setControls(const std::vector<ofWebControl>& controls);
    // Keeps a message the controller was sent as its address's latest, for the pages. Any thread.
    void publish(const ofxOscMessage& message);

    // Whether any page shows the stage's preview now. Any thread.
    bool previewWatched() const;
    // Keeps `jpeg` as the latest preview picture, for the pages that show the preview. Any thread.
    void publishPreview(const std::vector<std::uint8_t>& jpeg);

    ofWebServerCounters counters() const;

private:
    void announce(const ofWebSurfaceSettings& settings, const std::string& keyPath) const;

    ofWebFeedback feedback_;
    std::unique_ptr<ofWebServerLoop> loop_;
    std::thread thread_;
    std::string key_;
    int port_ = 0;
};
