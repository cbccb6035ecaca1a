// The autopilot's waiting, its turns and what each source plays.
#include "Autopilot.h"

#include "base/ofLog.h"
#include "record/ofRecordReader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace {

// The generative player: a scene morphed to every so many seconds, over so many seconds, and a ball spawned
// every so often along a path that crosses the stage in minutes.
constexpr double shortestMorphGap = 20, longestMorphGap = 60;
// The longest morph, 15 seconds, is below the shortest gap of 20, so one ends before the next
// begins.
constexpr float shortestMorph = 5, longestMorph = 15;
constexpr double spawnEvery = 0.5;
// A full swing takes 2 pi / speed: about 70 seconds at 0.09 and 209 at 0.03.
constexpr double slowestPath = 0.03, fastestPath = 0.09;  // radians a second
// Keeps positions between 0.1 and 0.9 of the stage, around its middle at 0.5.
constexpr double pathReach = 0.4;                          // of the stage's half size

// rfind from position 0 matches only at the start, so "/pad/scene/1" would stay in play.
bool leftOutOfPlay(const std::string& address) {
    return address.rfind("/scene/", 0) == 0 || address.rfind("/midi/", 0) == 0;
}

double secondsBetween(Autopilot::Clock::time_point from, Autopilot::Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

double readAutopilotIdleMinutes(const ofXml& root) {
    constexpr double defaultMinutes = 5, longest = 60 * 24 * 365;
    const std::string path = "autopilot/idleMinutes";
    if (!root.exists(path)) return defaultMinutes;
    std::istringstream text(root.getValue(path));
    double minutes = 0;
    // The whole text must be one number: "2.5" passes, "5 min" does not. 0 is allowed and means no
    // wait.
    if ((text >> minutes) && (text >> std::ws).eof() && minutes >= 0 && minutes <= longest) return minutes;
    ofLogWarning("config.xml") << path << " must be a number of minutes from 0 to " << longest << "; keeping "
                               << defaultMinutes;
    return defaultMinutes;
}

bool parseAutopilotSources(const std::string& text, std::vector<std::string>& sources, std::string& error) {
    std::istringstream list(text);
    sources.clear();
    for (std::string source; std::getline(list, source, ',');) {
        // getline yields no empty piece after a final comma, so "a.rec," is caught by the text's
        // last character.
        if (source.empty() || text.back() == ',') {
            error = "--autopilot needs a recording, \"generative\" or both joined by a comma: " + text;
            return false;
        }
        sources.push_back(source);
    }
    if (sources.empty()) error = "--autopilot needs a source";
    return !sources.empty();
}

bool Autopilot::open(const std::vector<std::string>& sources, std::string& error) {
    turns_.clear();
    for (const std::string& source : sources) {
        Turn turn;
        turn.generative = source == autopilotGenerative;
        if (!turn.generative) {
            const std::optional<ofRecordedRun> run = ofReadRecording(source, error);
            if (!run) return false;
            // With no frames, playRecording() would rewind on every step and never get past frame
            // 0.
            if (run->frameCount == 0) {
                error = source + " holds no complete frame to play";
                return false;
            }
            turn.recording.name = std::filesystem::path(source).filename().string();
            turn.recording.frameCount = run->frameCount;
            for (const ofRecordedEvent& event : run->events) {
                const auto* message = std::get_if<ofxOscMessage>(&event.what);
                // Only OSC messages are kept, which playRecording() relies on when it calls
                // std::get.
                if (message && !leftOutOfPlay(message->getAddress())) turn.recording.messages.push_back(event);
            }
        }
        turns_.push_back(std::move(turn));
    }
    return true;
}

const std::string& Autopilot::Turn::name() const {
    static const std::string generativeName = autopilotGenerative;
    return generative ? generativeName : recording.name;
}

std::string Autopilot::describe() const {
    std::ostringstream line;
    line << "autopilot: plays ";
    for (std::size_t i = 0; i < turns_.size(); ++i) line << (i ? ", then " : "") << turns_[i].name();
    line << ", after " << idleSeconds_ / 60 << " minutes with nobody playing";
    return line.str();
}

bool Autopilot::touched(Clock::time_point now) {
    // Stamped also while waiting, so each touch starts the idle time anew. turn_ is kept: the next
    // takeover begins the interrupted turn from its start.
    lastTouch_ = now;
    if (!playing_) return false;
    playing_ = false;
    std::cout << "autopilot hands back" << std::endl;
    show("off");
    return true;
}

// A takeover or a change of turn plays its first messages in the same call. They gather in queued_
// and go to the receiver as one batch.
void Autopilot::step(Clock::time_point now, const Scenes& scenes, std::size_t ballsOnStage, ofxOscReceiver& receiver) {
    if (!enabled()) return;
    if (!playing_) {
        if (secondsBetween(lastTouch_, now) < idleSeconds_) return;
        takeOver(now);
    } else if (turnIsOver(now)) {
        turn_ = (turn_ + 1) % turns_.size();
        startTurn(now);
    }
    const Turn& turn = turns_[turn_];
    if (turn.generative) playGenerative(now, scenes, ballsOnStage);
    else playRecording(turn.recording);
    if (!queued_.empty()) receiver.enqueue(queued_);
    queued_.clear();
}

void Autopilot::takeOver(Clock::time_point now) {
    playing_ = true;
    startTurn(now);
}

// A generative turn has its first morph and first spawn due at once. scene_ carries over from
// earlier turns, so the turn opens with another scene when there are several.
void Autopilot::startTurn(Clock::time_point now) {
    turnStart_ = now;
    const Turn& turn = turns_[turn_];
    if (!turn.generative) {
        recordedFrame_ = 0;
        nextMessage_ = 0;
        show(turn.name());
        return;
    }
    nextMorph_ = now;
    nextSpawnSeconds_ = 0;
    std::uniform_real_distribution<double> speed(slowestPath, fastestPath), phase(0, 2 * M_PI);
    pathSpeedX_ = speed(random_);
    pathSpeedY_ = speed(random_);
    pathPhaseX_ = phase(random_);
    pathPhaseY_ = phase(random_);
    show(turn.name());
}

// A lone source plays on without end; sources taking turns hand over after a recording's last frame or a
// generative turn's time.
bool Autopilot::turnIsOver(Clock::time_point now) const {
    if (turns_.size() < 2) return false;
    const Turn& turn = turns_[turn_];
    if (turn.generative) return secondsBetween(turnStart_, now) >= generativeTurnSeconds;
    // recordedFrame_ counts the frames already played: after frames 0, 1 and 2 of a 3-frame
    // recording it is 3.
    return recordedFrame_ >= turn.recording.frameCount;
}

// Plays one recorded frame per call, so the pace follows the app's frames and not the clock. At
// the end it rewinds and plays frame 0 in the same call, leaving no gap in the loop. The messages
// must be in order of frame, as nextMessage_ only moves forward between rewinds.
void Autopilot::playRecording(const Recording& recording) {
    if (recordedFrame_ >= recording.frameCount) {
        recordedFrame_ = 0;
        nextMessage_ = 0;
    }
    const std::vector<ofRecordedEvent>& messages = recording.messages;
    for (; nextMessage_ < messages.size() && messages[nextMessage_].frame <= recordedFrame_; ++nextMessage_) {
        queue(std::get<ofxOscMessage>(messages[nextMessage_].what));
    }
    ++recordedFrame_;
}

void Autopilot::playGenerative(Clock::time_point now, const Scenes& scenes, std::size_t ballsOnStage) {
    if (now >= nextMorph_) morphToAScene(now, scenes);
    const double seconds = secondsBetween(turnStart_, now);
    if (seconds >= nextSpawnSeconds_ && ballsOnStage < generativeBalls) {
        spawnOnThePath(seconds);
        // Counted from now, not from when it was due, so a slow frame or a wait at the ball limit
        // is not made up by a burst.
        nextSpawnSeconds_ = seconds + spawnEvery;
    }
}

// Another scene than the one playing when there are several.
void Autopilot::morphToAScene(Clock::time_point now, const Scenes& scenes) {
    std::uniform_real_distribution<double> gap(shortestMorphGap, longestMorphGap);
    // Set before the search, so with no scene filled the next look comes 20 to 60 seconds later
    // and not on the next frame.
    nextMorph_ = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(gap(random_)));
    std::vector<int> filled;
    for (int slot = 1; slot <= Scenes::slotCount; ++slot) {
        if (scenes.at(slot)) filled.push_back(slot);
    }
    // With slots 1, 3 and 4 filled and 3 playing, 1 and 4 are left. A single scene is kept and
    // morphed to again.
    if (filled.size() > 1) filled.erase(std::remove(filled.begin(), filled.end(), scene_), filled.end());
    if (filled.empty()) return;
    scene_ = filled[std::uniform_int_distribution<std::size_t>(0, filled.size() - 1)(random_)];
    ofxOscMessage morph;
    morph.setAddress("/scene/morph");
    morph.addIntArg(scene_);
    morph.addFloatArg(std::uniform_real_distribution<float>(shortestMorph, longestMorph)(random_));
    queue(std::move(morph));
    show(std::string(autopilotGenerative) + ", scene " + std::to_string(scene_));
}

// The first pad takes its position as (height, width) fractions.
void Autopilot::spawnOnThePath(double seconds) {
    const auto along = [seconds](double speed, double phase) {
        // Worked out from the time in the turn instead of stepped, so skipped spawns leave the
        // path unchanged.
        return static_cast<float>(0.5 + pathReach * std::sin(speed * seconds + phase));
    };
    ofxOscMessage pad;
    pad.setAddress("/pad/1");
    pad.addFloatArg(along(pathSpeedY_, pathPhaseY_));
    pad.addFloatArg(along(pathSpeedX_, pathPhaseX_));
    queue(std::move(pad));
}

// The one way into queued_, so that no message goes out without the autopilot's mark.
void Autopilot::queue(ofxOscMessage message) {
    message.setQueuedBy(ofxOscMessage::QueuedBy::Autopilot);
    queued_.push_back(std::move(message));
}

void Autopilot::show(const std::string& what) {
    // Repeats are dropped, so morphing again to a lone scene prints nothing.
    if (what == showing_) return;
    showing_ = what;
    // touched() prints its own line for "off".
    if (what != "off") std::cout << "autopilot plays " << what << std::endl;
}
