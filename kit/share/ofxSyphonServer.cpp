// Publication of the rendered frames under the instrument's name, to the socket and the named outputs.
#include "share/ofxSyphonServer.h"

#include "app/ofAppRunner.h"
#include "base/ofLog.h"
#include "files/ofFileUtils.h"
#include "graphics/ofRenderer.h"
#include "share/ofFrameShareSettings.h"
#include "share/ofSharePipeline.h"
#include "share/ofSharePreview.h"
#include "share/ofShareSocket.h"

#include <fstream>
#include <optional>
#include <utility>

namespace {

const char* const module = "ofxSyphonServer";

bool writeSessionDescription(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    // Closed before the test so that an error in the final flush is reported too.
    out.close();
    if (!out) ofLogError(module) << "cannot write the session description " << path;
    return static_cast<bool>(out);
}

}  // namespace

// One publication under one name. It is rebuilt when the window's size changes, since the caps and the
// shared memory's size follow the frame's size.
struct ofxSyphonServer::Publication {
    // The named outputs are parsed once and kept; each open() works on copies of them.
    Publication(std::string name, const ofFrameShareSettings& settings)
        : name(std::move(name)), settings(settings), encoders(ofFindShareEncoders(settings.framerate)) {
        for (const std::string& uri : settings.outputs) addNamedOutput(uri);
    }

    void addNamedOutput(const std::string& uri) {
        if (uri == "shm") {
            wantsSocket = true;
            return;
        }
        std::string error;
        // An output that cannot be parsed costs one logged line and is left out, while the others
        // are still added.
        if (std::optional<ofShareOutput> output = ofParseShareOutput(uri, encoders, error)) {
            namedOutputs.push_back(std::move(*output));
        } else {
            ofLogError(module) << "frames are not published to " << uri << ": " << error;
        }
    }

    void open(int width, int height) {
        // The old pipeline and its socket must be gone before the same path is claimed again: the
        // claim would find our own socket still listening and refuse it.
        close();
        std::vector<ofShareOutput> outputs;
        // A sink description takes the place of the shared-memory socket, even when "shm" is among
        // the outputs.
        if (settings.enabled && !settings.sinkDescription.empty()) {
            outputs.push_back(ofShareOutput::described(settings.sinkDescription));
        } else if (settings.enabled || wantsSocket) {
            // When the claim fails, the named outputs below still get their chance.
            if (const std::optional<std::string> socketPath = ofClaimShareSocket(name)) {
                files.emplace(*socketPath);
                outputs.push_back(ofShareOutput::socket(*socketPath));
            }
        }
        // Copied on purpose: recordToFreeFile changes the output, and the next open() must start
        // again from the one configured.
        for (ofShareOutput output : namedOutputs) {
            // A recording never overwrites a file, be it an earlier show's or this run's before the window
            // changed size.
            if (output.isFile && !recordToFreeFile(output)) continue;
            outputs.push_back(std::move(output));
        }
        if (outputs.empty()) return stop();
        pipeline.emplace(outputs, width, height, settings.framerate);
        if (!pipeline->isOpen()) return stop();
        // The pipeline numbers its outputs in the order they were given, so the same index serves
        // both. Only those that started are announced.
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            if (pipeline->running(i)) announce(outputs[i]);
        }
    }

    static bool recordToFreeFile(ofShareOutput& output) {
        std::string error;
        const std::string path = ofCreateFreeFile(output.label, error);
        if (path.empty()) {
            ofLogError(module) << "frames are not published to " << output.label << ": " << error;
            return false;
        }
        output.recordTo(path);
        return true;
    }

    void announce(const ofShareOutput& output) {
        if (!output.socketPath.empty()) {
            // open() sets `files` in the same step that adds the socket output. The caps are
            // written only once that output runs, and without them readers could not interpret the
            // frames, so a failed write leaves the socket unannounced.
            if (!files->writeCaps(pipeline->caps())) return;
            ofLogPlainNotice() << "frames published at " << output.socketPath << " (" << pipeline->caps() << ")";
            return;
        }
        ofLogPlainNotice() << "frames published to " << output.label << " ("
                           << (output.carries.empty() ? pipeline->caps() : output.carries) << ")";
        if (!output.receiveCommand.empty()) ofLogPlainNotice() << "  receive with: " << output.receiveCommand;
        if (output.sessionDescription.empty()) return;
        // Claimed here as well because a publication without a socket has not prepared the folder.
        // The server's name in front keeps the files of differently named servers apart.
        const std::optional<std::string> folder = ofClaimShareFolder();
        const std::string path = folder ? *folder + "/" + name + "-" + output.sessionFileName : "";
        if (folder && writeSessionDescription(path, output.sessionDescription)) {
            ofLogPlainNotice() << "  session description for players: " << path;
        }
    }

    // With `sent`, hands back the frame read back, if any, for the preview.
    void publish(ofGstMiniRef<GstBuffer>* sent) {
        // After stop() there is no pipeline, so this test must come before every use of it below.
        if (stopped) return;
        const ofViewport& frame = ofRenderer::get().viewport();
        const int width = frame.pixelWidth(), height = frame.pixelHeight();
        if (width <= 0 || height <= 0) return;  // minimised: nothing to show
        // Caps and buffers fit one frame size only. Rebuilding can fail and stop the publication,
        // hence the second test of `stopped`.
        if (width != pipeline->width() || height != pipeline->height()) {
            open(width, height);
            if (stopped) return;
        }
        // Asked at each frame, even when none is wanted, since this is where failed outputs are
        // noticed and taken out.
        if (!pipeline->healthy()) return stop();
        // When no output wants the frame nothing is read back and `sent` stays empty; the caller
        // then reads one itself if the preview is due.
        if (pipeline->wantsFrames()) pipeline->publish(ofReadFrameBGRA, ofGetFrameNum(), sent);
    }

    // The pipeline goes first: its sink lets go of the socket before the files are removed.
    void close() {
        pipeline.reset();
        files.reset();
    }
    // Final for this publication: nothing clears `stopped`, and only setName with another name
    // builds a new one.
    void stop() {
        close();
        stopped = true;
    }

    const std::string name;
    const ofFrameShareSettings settings;
    const ofShareEncoders encoders;
    bool wantsSocket = false;
    std::vector<ofShareOutput> namedOutputs;
    // Declared before the pipeline because members are destroyed in reverse: without a call to
    // close(), the pipeline still ends before its files are removed.
    std::optional<ofShareSocketFiles> files;
    std::optional<ofSharePipeline> pipeline;
    bool stopped = false;
};

ofxSyphonServer::ofxSyphonServer() = default;
// Defined here, where Publication is complete, as destroying the pointer to it requires.
ofxSyphonServer::~ofxSyphonServer() = default;

void ofxSyphonServer::setName(const std::string& name) {
    // A scene reset names the server again; its readers stay connected.
    if (publication_ && name == name_) return;
    name_ = name;
    // The old publication ends before the new one is built, so the two never hold outputs at the
    // same time.
    publication_.reset();
    if (!settings_.enabled && settings_.outputs.empty()) return;
    publication_ = std::make_unique<Publication>(name, settings_);
    const ofViewport& frame = ofRenderer::get().viewport();
    publication_->open(frame.pixelWidth(), frame.pixelHeight());
}

const std::string& ofxSyphonServer::getName() const { return name_; }

void ofxSyphonServer::publishScreen() {
    // A fast-forwarded frame has no pixels to publish.
    if (!ofRendererIsRasterizing()) return;
    const auto now = ofSharePreview::Clock::now();
    // Decided before publishing, so that one read-back can serve both the outputs and the preview.
    const bool previewDue = preview_ && preview_->due(now);
    ofGstMiniRef<GstBuffer> frame;
    if (publication_) publication_->publish(previewDue ? &frame : nullptr);
    if (!previewDue) return;
    const ofViewport& viewport = ofRenderer::get().viewport();
    const int width = viewport.pixelWidth(), height = viewport.pixelHeight();
    // A frame the outputs got is shared as it is. Otherwise the preview reads its own, so it also
    // works with no publication or a stopped one.
    if (frame) preview_->push(std::move(frame), width, height, now);
    else preview_->readAndPush(ofReadFrameBGRA, width, height, now);
}

// Switching off destroys the preview and its pipeline; asking again for one that exists keeps it
// running. Off and on again also gives a failed preview a fresh try.
void ofxSyphonServer::watchPreview(bool watched) {
    if (!watched) preview_.reset();
    else if (!preview_) preview_ = std::make_unique<ofSharePreview>();
}

bool ofxSyphonServer::takePreview(std::vector<std::uint8_t>& jpeg) { return preview_ && preview_->take(jpeg); }
