#pragma once

#include "share/ofFrameShareSettings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ofSharePreview;

// Publishes the window's finished frames to other programs on this machine under a name.
// The frames go through a GStreamer pipeline, by default to a shared-memory socket named after the server
// ($XDG_RUNTIME_DIR/lumenograph/<name>, else /tmp/lumenograph-<uid>/<name>) with the caps in <socket>.caps.
// Its settings turn publication off or name another sink. Whatever goes wrong is logged once,
// and the server then stays quiet while the app runs on.
class ofxSyphonServer {
public:
    ofxSyphonServer();
    ~ofxSyphonServer();
    ofxSyphonServer(const ofxSyphonServer&) = delete;
    ofxSyphonServer& operator=(const ofxSyphonServer&) = delete;

    // How the frames are shared, read when the server is next named.
    void setSettings(const ofFrameShareSettings& settings) { settings_ = settings; }
    // Names the server; the first call opens the publication, a later call with the same name keeps it.
    void setName(const std::string& name);
    const std::string& getName() const;
    // Shares the window as drawn so far, at its current size. Reads nothing back while nobody reads and no
    // preview is watched; a frame read back for the outputs is the one the preview takes. Nothing in a frame that is
    // not rasterized (fast-forwarded).
    void publishScreen();

    // Makes a small JPEG picture of the frames (see ofSharePreview) while `watched`; unwatched, the preview's
    // pipeline is closed and costs nothing. Works whether or not the frames are published.
    void watchPreview(bool watched);
    // The latest preview picture made since the last call; false when there is none.
    bool takePreview(std::vector<std::uint8_t>& jpeg);

private:
    struct Publication;
    ofFrameShareSettings settings_;
    std::string name_;
    std::unique_ptr<Publication> publication_;
    std::unique_ptr<ofSharePreview> preview_;
};
