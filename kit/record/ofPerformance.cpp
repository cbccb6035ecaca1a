// Recording, replaying and rendering a performance: what enters each frame, written down or given back.
#include "record/ofPerformance.h"

#include "base/ofDefaults.h"
#include "base/ofLog.h"
#include "files/ofFileUtils.h"
#include "graphics/ofRenderer.h"
#include "record/ofFileDigest.h"
#include "record/ofRecordReader.h"
#include "record/ofVideoFileWriter.h"

#include <chrono>
#include <iomanip>
#include <iostream>
#include <random>

namespace {

// A recording made unpaced has no rate of its own; its video plays at this one.
constexpr double unpacedVideoRate = ofDefaultFrameRate;

// Where a render stops: its frames are numbered from 0.
std::uint64_t framesToRender(const ofRunOptions& run, std::uint64_t recorded) {
    // A negative maxFrames means no limit, so it is tested before the cast: with 600 recorded
    // frames, a limit of 100 gives 100 and -1 gives 600.
    return run.maxFrames >= 0 ? std::min<std::uint64_t>(recorded, static_cast<std::uint64_t>(run.maxFrames)) : recorded;
}

// A recording or a render never overwrites a file: when the name asked for was taken, says where it goes.
// Whether it said so.
bool reportTakenName(const std::string& asked, const std::string& made, const char* doing) {
    if (made == asked) return false;
    ofLogPlainNotice() << asked << " is taken: " << doing << " to " << made;
    return true;
}

double secondsSince(ofRenderProgress::Clock::time_point start) {
    return std::chrono::duration<double>(ofRenderProgress::Clock::now() - start).count();
}

}  // namespace

ofPerformance::ofPerformance() : video_(std::make_unique<ofVideoFileWriter>()) {}

ofPerformance::~ofPerformance() {
    if (progress_) progress_->finish();
    finishRender();
    recording_.close();
}

// The render's last line: where the video went and how long it took, from its opening to its finished file.
void ofPerformance::finishRender() {
    if (!video_->isOpen()) return;
    const std::string path = video_->path();
    // finish() is tested first, so a video that failed midway is still finished; renderFailed_
    // then only holds back the line that reports success.
    if (!video_->finish() || renderFailed_) return;
    ofLogPlainNotice() << "render: wrote " << path << ", " << framesRendered_ << " frames in " << std::fixed
                       << std::setprecision(1) << secondsSince(renderStarted_) << " s";
}

// openRender() sets run.targetFps to 0, so a render's rate has to come from renderRate_: a replay
// recorded at 30 fps gives 30 here while run.targetFps is 0.
double ofPerformance::frameRate(const ofRunOptions& run) const {
    return video_->isOpen() ? renderRate_ : run.targetFps;
}

// The order matters: openReplay() loads the run that openRender() requires, and sets the seed and
// size that openRecording() puts in its header. The first non-zero status is returned at once.
int ofPerformance::open(const ofPerformanceSettings& settings, ofRunOptions& run) {
    settings_ = settings;
    if (!settings_.replayPath.empty()) {
        if (const int status = openReplay(run)) return status;
    }
    if (!settings_.renderPath.empty()) {
        if (const int status = openRender(run)) return status;
    }
    if (!settings_.recordPath.empty()) return openRecording(run);
    return 0;
}

int ofPerformance::width() const { return replay_ ? replay_->header.width : ofDefaultWidth; }
int ofPerformance::height() const { return replay_ ? replay_->header.height : ofDefaultHeight; }

int ofPerformance::openReplay(ofRunOptions& run) {
    std::string error;
    replay_ = ofReadRecording(settings_.replayPath, error);
    if (!replay_) {
        ofLogPlainError() << "replay: " << error;
        return 2;
    }
    run.randomSeed = replay_->header.seed;
    run.targetFps = replay_->header.fps;
    // With 600 recorded frames, limits of -1 (none) and 1000 both become 600, and 100 stays 100.
    // Looping and overdubbing may go on past the recording, so they keep the limit they were
    // given.
    if (!settings_.overdub && !settings_.loop) {
        const auto recorded = static_cast<long>(replay_->frameCount);
        run.maxFrames = run.maxFrames >= 0 ? std::min(run.maxFrames, recorded) : recorded;
    }
    for (const ofRecordedEvent& event : replay_->events) {
        // These point into replay_->events, so that vector must not change while setupReads_ is in
        // use.
        if (const auto* read = std::get_if<ofSetupFileRead>(&event.what)) setupReads_.push_back(read);
    }
    reportDataDifferences();
    return 0;
}

// The recorded setup file and images against the data folder's, in one line when any differ.
void ofPerformance::reportDataDifferences() const {
    std::string differing;
    const auto note = [&differing](const std::string& name) { differing += (differing.empty() ? "" : ", ") + name; };
    // The first read is the one the performance started from.
    if (!setupReads_.empty()) {
        ofSetupFileRead now;
        ofBuffer buffer;
        std::string error;
        if (ofFile::doesFileExist("config.xml") && buffer.readFile("config.xml", error)) {
            now = {ofSetupFileRead::Outcome::Text, buffer.getText()};
        }
        const ofSetupFileRead& recorded = *setupReads_.front();
        // A missing and an unreadable file count as the same, since neither gave settings text; a
        // difference needs text on at least one side.
        const bool bothUnread = recorded.outcome != ofSetupFileRead::Outcome::Text &&
                                now.outcome != ofSetupFileRead::Outcome::Text;
        if (!bothUnread && !(recorded == now)) note("config.xml");
    }
    for (const ofRecordedImage& image : replay_->images) {
        // An image that was missing when recorded has an empty digest, and ofFileSha256() gives an
        // empty one for a file it can't read, so an image still missing is no difference.
        if (ofFileSha256(ofToDataPath(image.path)) != image.sha256) note(image.path);
    }
    if (differing.empty()) return;
    ofLogWarning("replay") << "the data folder differs from the recording (" << differing
                           << "); the recorded settings are used";
}

int ofPerformance::openRender(ofRunOptions& run) {
    if (!replay_) {
        ofLogPlainError() << "--render needs --replay";
        return 2;
    }
    if (const int status = openFrameRange(run)) return status;
    // Taken before run.targetFps is set to 0 below; until then it holds the replay's rate.
    renderRate_ = run.targetFps > 0 ? run.targetFps : unpacedVideoRate;
    const ofViewport frame{width(), height(), settings_.renderScale};
    std::string error;
    if (!video_->open(settings_.renderPath, frame.pixelWidth(), frame.pixelHeight(), renderRate_, error)) {
        ofLogPlainError() << error;
        return 1;
    }
    reportTakenName(settings_.renderPath, video_->path(), "rendering");
    renderStarted_ = ofRenderProgress::Clock::now();
    run.targetFps = 0;  // as fast as the machine can
    return 0;
}

// A piece of a render starts later: the run fast-forwards to its first frame, and ends after its last.
int ofPerformance::openFrameRange(ofRunOptions& run) {
    const std::uint64_t recorded = replay_->frameCount;
    firstRenderedFrame_ = settings_.framesFrom.value_or(0);
    // Only an explicit start is checked, so a recording without frames passes when none was given.
    // Of 600 frames, 599 is the last start accepted.
    if (settings_.framesFrom && firstRenderedFrame_ >= recorded) {
        ofLogLine line = ofLogPlainError();
        line << "--frames-from " << firstRenderedFrame_ << " is past the end of " << settings_.replayPath;
        if (recorded == 0) line << ", which has no frames";
        else line << ", whose last frame is " << recorded - 1;
        return 2;
    }
    // framesTo is itself rendered, hence the + 1: 299 makes the run 300 frames long. A negative
    // maxFrames casts to a huge number, so framesTo also applies when there is no limit.
    if (settings_.framesTo && *settings_.framesTo < static_cast<std::uint64_t>(run.maxFrames)) {
        run.maxFrames = static_cast<long>(*settings_.framesTo + 1);
    }
    run.firstRasterizedFrame = firstRenderedFrame_;
    // From 200 to 299 of 600 frames: min(600, 300) - 200 = 100.
    framesToRender_ = framesToRender(run, recorded) - firstRenderedFrame_;
    return 0;
}

int ofPerformance::openRecording(ofRunOptions& run) {
    ofRecordHeader header;
    // A run without a seed gets one, so that it can be replayed.
    header.seed = run.randomSeed ? *run.randomSeed : std::random_device()();
    // Handed back so that the run uses the very seed in the header; in an overdub it is the
    // replay's, set by openReplay().
    run.randomSeed = header.seed;
    header.width = width();
    header.height = height();
    header.fps = run.targetFps;
    std::string error;
    if (!recording_.open(settings_.recordPath, header, error)) {
        ofLogPlainError() << error;
        return 1;
    }
    if (!reportTakenName(settings_.recordPath, recording_.path(), "recording")) {
        ofLogPlainNotice() << "recording to " << recording_.path();
    }
    return 0;
}

// Starts from the end of the previous range, so frames must be asked for in rising order until
// startsOverAfter() resets it, and the events must be sorted by frame, as the parser leaves them.
// With events in frames 0, 0 and 2, frame 0 gives [0, 2), frame 1 the empty [2, 2) and frame 2
// gives [2, 3). Needs replay_.
void ofPerformance::seekFrame(std::uint64_t frame) {
    // Inputs, messages and capacity all seek the same frame; without this return the second call
    // would start past the frame's events and find none.
    if (seekedFrame_ == frame) return;
    seekedFrame_ = frame;
    const std::vector<ofRecordedEvent>& events = replay_->events;
    frameBegin_ = frameEnd_;
    while (frameBegin_ < events.size() && events[frameBegin_].frame < frame) ++frameBegin_;
    frameEnd_ = frameBegin_;
    while (frameEnd_ < events.size() && events[frameEnd_].frame == frame) ++frameEnd_;
}

const std::vector<ofInputEvent>& ofPerformance::replayedInputs(std::uint64_t frame) {
    inputs_.clear();
    if (!replay_) return inputs_;
    // The first thing of the first frame: a fast-forward is timed from here, after the setup.
    if (frame == 0) firstFrameStarted_ = ofRenderProgress::Clock::now();
    seekFrame(frame);
    for (std::size_t i = frameBegin_; i < frameEnd_; ++i) {
        if (const auto* input = std::get_if<ofInputEvent>(&replay_->events[i].what)) inputs_.push_back(*input);
    }
    // inputDelivered() counts this down to tell replayed inputs from live ones.
    replayedInputsLeft_ = inputs_.size();
    return inputs_;
}

const std::vector<const ofxOscMessage*>& ofPerformance::replayedMessages(std::uint64_t frame) {
    messages_.clear();
    if (!replay_) return messages_;
    seekFrame(frame);
    for (std::size_t i = frameBegin_; i < frameEnd_; ++i) {
        if (const auto* message = std::get_if<ofxOscMessage>(&replay_->events[i].what)) messages_.push_back(message);
    }
    return messages_;
}

void ofPerformance::messageHandled(const ofxOscMessage& message) { recording_.event(ofGetFrameNum(), message); }

void ofPerformance::inputDelivered(const ofInputEvent& event) {
    // Decided before the countdown: with two replayed inputs and then a live one, the flag goes
    // true, true, false.
    inputIsReplayed_ = replayedInputsLeft_ > 0;
    if (inputIsReplayed_) --replayedInputsLeft_;
    recording_.event(ofGetFrameNum(), event);
}

ofSetupFileRead ofPerformance::readSetupFile(const std::string& path) {
    ofSetupFileRead read;
    // The recorded reads in their order; past the last one (overdubbing on) the file is read again.
    if (setupReadsTaken_ < setupReads_.size()) {
        const ofSetupFileRead& recorded = *setupReads_[setupReadsTaken_++];
        // Recorded anew, so that an overdub's own recording holds the read too.
        recording_.event(ofGetFrameNum(), recorded);
        return recorded;
    }
    ofBuffer buffer;
    if (!ofFile::doesFileExist(path)) {
        read.outcome = ofSetupFileRead::Outcome::Missing;
    } else if (buffer.readFile(path, read.content)) {
        read = {ofSetupFileRead::Outcome::Text, buffer.getText()};
    } else {
        // readFile() had read.content as its error text, so the reason is recorded along with the
        // outcome.
        read.outcome = ofSetupFileRead::Outcome::Unreadable;
    }
    recording_.event(ofGetFrameNum(), read);
    return read;
}

// In a replay `learned` is ignored: a frame without a recorded capacity gives nothing, and of
// several in one frame the last counts.
std::optional<std::uint32_t> ofPerformance::stageCapacity(std::uint64_t frame, std::uint32_t learned) {
    std::optional<std::uint32_t> capacity = learned;
    if (replay_) {
        seekFrame(frame);
        capacity.reset();
        for (std::size_t i = frameBegin_; i < frameEnd_; ++i) {
            if (const auto* recorded = std::get_if<ofStageCapacity>(&replay_->events[i].what)) capacity = recorded->balls;
        }
    }
    // Only a change is returned and recorded: live values 500, 500, 480 give 500, nothing, 480.
    // lastCapacity_ starts empty, so the first value counts as a change.
    if (!capacity || capacity == lastCapacity_) return std::nullopt;
    lastCapacity_ = capacity;
    recording_.event(frame, ofStageCapacity{*capacity});
    return capacity;
}

void ofPerformance::imagesNamed(const std::vector<std::string>& dataPaths) {
    if (!recording_.isOpen()) return;
    for (const std::string& path : dataPaths) recording_.image({path, ofFileSha256(ofToDataPath(path))});
}

void ofPerformance::frameDrawn(std::uint64_t frame) {
    recording_.frameEnd(frame);
    reportReplayEnd(frame);
    if (!video_->isOpen()) return;
    if (frame < firstRenderedFrame_) fastForwarded(frame);
    else renderFrame();
}

// One line once the first frame to render is reached, with the fast-forward's speed.
void ofPerformance::fastForwarded(std::uint64_t frame) {
    // Passes only for the last skipped frame: with a first frame of 300, frame 299 reports, and
    // 2.5 s since frame 0 prints as 120.0 fps.
    if (frame + 1 < firstRenderedFrame_) return;
    const double seconds = secondsSince(firstFrameStarted_);
    ofLogPlainNotice() << "rendering: fast-forwarded to frame " << firstRenderedFrame_ << " in " << std::fixed
                       << std::setprecision(2) << seconds << " s, " << std::setprecision(1)
                       << static_cast<double>(firstRenderedFrame_) / seconds << " fps";
}

// A replay that is not looped says when its last recorded frame has been drawn; a looped one starts over instead.
void ofPerformance::reportReplayEnd(std::uint64_t frame) const {
    if (!replay_ || settings_.loop || frame + 1 != replay_->frameCount) return;
    ofLogPlainNotice() << "replay ended after frame " << frame;
}

bool ofPerformance::startsOverAfter(std::uint64_t frame) {
    if (!settings_.loop || !replay_ || frame + 1 < replay_->frameCount) return false;
    // seekFrame() only moves forward, so its range goes back to the start. Without clearing
    // seekedFrame_, a one-frame replay would take frame 0 as already found and replay nothing.
    // Clearing lastCapacity_ lets the first recorded capacity be given out again.
    seekedFrame_.reset();
    frameBegin_ = frameEnd_ = 0;
    setupReadsTaken_ = 0;
    replayedInputsLeft_ = 0;
    lastCapacity_.reset();
    std::cout << "replay starts over" << std::endl;
    return true;
}

void ofPerformance::renderFrame() {
    if (!progress_) progress_.emplace(framesToRender_);
    const ofViewport& viewport = ofRenderer::get().viewport();
    // The video keeps the size it was opened with, so a frame of another size is skipped; encoding
    // resumes if the size returns.
    if (viewport.pixelWidth() != video_->width() || viewport.pixelHeight() != video_->height()) {
        if (!sizeChangeReported_) {
            ofLogWarning("render") << "the recording changes the window's size; frames of another size than the "
                                   << "video's " << video_->width() << "x" << video_->height() << " are left out";
        }
        sizeChangeReported_ = true;
        return;
    }
    // After a failed frame the run is asked to end, and renderFailed_ keeps finishRender() from
    // reporting a written video.
    if (!video_->addFrame(ofReadFrameBGRA)) {
        renderFailed_ = true;
        ofExit();
        return;
    }
    progress_->update(++framesRendered_);
}
