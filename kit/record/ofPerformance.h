#pragma once

#include "app/ofAppRunner.h"
#include "app/ofRunHooks.h"
#include "osc/ofxOscMessage.h"
#include "record/ofRecordFormat.h"
#include "record/ofRecordWriter.h"
#include "record/ofRenderProgress.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the command line asks of a performance: record it, replay one, render a replay to a video file.
struct ofPerformanceSettings {
    std::string recordPath;
    std::string replayPath;
    bool overdub = false;
    // Play the replay again from its first frame, with its seed, after its last, until the run is ended.
    bool loop = false;
    std::string renderPath;
    // The frames of the replay a render encodes, both included, numbered from 0: a piece of a render split by
    // frame range. Unset, from the first frame or to the last.
    std::optional<std::uint64_t> framesFrom, framesTo;
    float renderScale = 1.0f;
    bool headless = false;
};

// A run's inputs, recorded as they are handled and replayed in their recorded frames and places. The frame loop
// reaches it through ofRunHooks (keys, mouse, resizes); the app through the control-message drain and the
// setup-file reads. A live run that records nothing passes everything through.
class ofVideoFileWriter;

class ofPerformance : public ofRunHooks {
public:
    ofPerformance();
    ~ofPerformance() override;
    ofPerformance(const ofPerformance&) = delete;
    ofPerformance& operator=(const ofPerformance&) = delete;

    // Loads the replay, opens the recording and the video file, and fits `run` to them (seed, pacing, last
    // frame). 0 when the run can start; otherwise, after one line on standard error, the exit status.
    int open(const ofPerformanceSettings& settings, ofRunOptions& run);
    // The window the run opens: the recorded size in a replay.
    int width() const;
    int height() const;
    bool headless() const { return settings_.headless; }
    // The rate the drawn frames stand for: a render's is its video's, though it draws them unpaced.
    double frameRate(const ofRunOptions& run) const;

    // Whether the app binds its control port: not in a replay, unless overdubbing.
    bool listensLive() const { return !replay_ || settings_.overdub; }
    // The control messages replayed in `frame`, in order; valid until the next call.
    const std::vector<const ofxOscMessage*>& replayedMessages(std::uint64_t frame);
    // Every control message, replayed or live, as the app handles it.
    void messageHandled(const ofxOscMessage& message);
    // A read of the setup file at `path`: the recorded read in a replay (the file then plays no part).
    ofSetupFileRead readSetupFile(const std::string& path);
    // The stage's capacity from this point of the frame on, when it changes: in a replay the one recorded here, else
    // `learned`. What it gives is recorded, so a replay retires the balls its live run retired.
    std::optional<std::uint32_t> stageCapacity(std::uint64_t frame, std::uint32_t learned);
    // The images the setup file names, as paths in the data folder, for the recording's digests.
    void imagesNamed(const std::vector<std::string>& dataPaths);

    // Whether the input the app is handling now is one the replay gave back (in an overdub, live inputs come too).
    bool inputIsReplayed() const { return inputIsReplayed_; }

    bool acceptsLiveInput() const override { return listensLive(); }
    const std::vector<ofInputEvent>& replayedInputs(std::uint64_t frame) override;
    void inputDelivered(const ofInputEvent& event) override;
    void frameDrawn(std::uint64_t frame) override;
    bool startsOverAfter(std::uint64_t frame) override;

private:
    int openReplay(ofRunOptions& run);
    int openRecording(ofRunOptions& run);
    int openRender(ofRunOptions& run);
    int openFrameRange(ofRunOptions& run);
    void reportDataDifferences() const;
    // The replayed events of `frame`: [frameBegin_, frameEnd_) of the run's events.
    void seekFrame(std::uint64_t frame);
    void renderFrame();
    void fastForwarded(std::uint64_t frame);
    void finishRender();
    void reportReplayEnd(std::uint64_t frame) const;

    ofPerformanceSettings settings_;
    std::optional<ofRecordedRun> replay_;
    std::size_t frameBegin_ = 0, frameEnd_ = 0;
    std::optional<std::uint64_t> seekedFrame_;
    std::vector<const ofSetupFileRead*> setupReads_;
    std::size_t setupReadsTaken_ = 0;
    std::vector<ofInputEvent> inputs_;
    // The replayed inputs of the frame not yet delivered: the loop delivers them before any live one.
    std::size_t replayedInputsLeft_ = 0;
    bool inputIsReplayed_ = false;
    std::vector<const ofxOscMessage*> messages_;
    std::optional<std::uint32_t> lastCapacity_;

    ofRecordWriter recording_;
    // Behind a pointer, so that GStreamer stays out of the program's sight.
    std::unique_ptr<ofVideoFileWriter> video_;
    double renderRate_ = 0;
    // The first frame encoded; the frames before it are fast-forwarded, timed from the start of frame 0.
    std::uint64_t firstRenderedFrame_ = 0;
    std::uint64_t framesToRender_ = 0;
    ofRenderProgress::Clock::time_point firstFrameStarted_;
    std::optional<ofRenderProgress> progress_;
    std::uint64_t framesRendered_ = 0;
    ofRenderProgress::Clock::time_point renderStarted_;
    bool renderFailed_ = false;
    bool sizeChangeReported_ = false;
};
