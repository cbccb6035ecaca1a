// Publication of the rendered frames under the instrument's name.
#include "share/ofxSyphonServer.h"

#include "app/ofAppRunner.h"
#include "graphics/ofRenderer.h"
#include "share/ofFrameShareSettings.h"
#include "share/ofSharePipeline.h"
#include "share/ofShareSocket.h"

#include <iostream>
#include <optional>
#include <utility>

// One publication under one name. It is rebuilt when the window's size changes, since the caps and the
// shared memory's size follow the frame's size.
struct ofxSyphonServer::Publication {
    Publication(std::string name, const ofFrameShareSettings& settings)
        : name(std::move(name)), sinkDescription(settings.sinkDescription), framerate(settings.framerate) {}

    void open(int width, int height) {
        close();
        ofShareSink sink{{}, sinkDescription};
        if (sinkDescription.empty()) {
            const std::optional<std::string> socketPath = ofClaimShareSocket(name);
            if (!socketPath) return stop();
            files.emplace(*socketPath);
            sink.socketPath = *socketPath;
        }
        pipeline.emplace(sink, width, height, framerate);
        if (!pipeline->isOpen() || (files && !files->writeCaps(pipeline->caps()))) return stop();
        const std::string where = files ? "at " + files->socketPath() : "to " + sinkDescription;
        std::cerr << "frames published " << where << " (" << pipeline->caps() << ")" << std::endl;
    }

    void publish() {
        if (stopped) return;
        const ofViewport& frame = ofRenderer::get().viewport();
        const int width = frame.pixelWidth(), height = frame.pixelHeight();
        if (width <= 0 || height <= 0) return;  // minimised: nothing to show
        if (width != pipeline->width() || height != pipeline->height()) {
            open(width, height);
            if (stopped) return;
        }
        if (!pipeline->healthy()) return stop();
        if (pipeline->wantsFrames()) pipeline->publish(ofReadFrameBGRA, ofGetFrameNum());
    }

    // The pipeline goes first: its sink lets go of the socket before the files are removed.
    void close() {
        pipeline.reset();
        files.reset();
    }
    void stop() {
        close();
        stopped = true;
    }

    const std::string name;
    const std::string sinkDescription;
    const double framerate;
    std::optional<ofShareSocketFiles> files;
    std::optional<ofSharePipeline> pipeline;
    bool stopped = false;
};

ofxSyphonServer::ofxSyphonServer() = default;
ofxSyphonServer::~ofxSyphonServer() = default;

void ofxSyphonServer::setName(const std::string& name) {
    // A scene reset names the server again; its readers stay connected.
    if (publication_ && name == name_) return;
    name_ = name;
    publication_.reset();
    const ofFrameShareSettings& settings = ofGetFrameShareSettings();
    if (!settings.enabled) return;
    publication_ = std::make_unique<Publication>(name, settings);
    const ofViewport& frame = ofRenderer::get().viewport();
    publication_->open(frame.pixelWidth(), frame.pixelHeight());
}

const std::string& ofxSyphonServer::getName() const { return name_; }

void ofxSyphonServer::publishScreen() {
    if (publication_) publication_->publish();
}
