// Modulation: signals into control messages, added to the performer's own positions.
#include "Modulation.h"

#include "base/ofLog.h"
#include "controlTable.h"
#include "files/ofFileUtils.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <iostream>

namespace {

// How far a fader's position may drift between what modulation sent and what the setting gives back.
constexpr float sameFaderPosition = 1e-3f;

// Clamping first keeps the square root away from negative input and the result within 0..1. A
// signal of 0.25 gives 0.25 linear, 0.0625 squared and 0.5 as a root.
float shaped(float value, ModulationCurve curve) {
    const float clamped = std::clamp(value, 0.0f, 1.0f);
    switch (curve) {
        case ModulationCurve::Linear: return clamped;
        case ModulationCurve::Squared: return clamped * clamped;
        case ModulationCurve::Root: return std::sqrt(clamped);
    }
    return clamped;
}

ofxOscMessage messageTo(const std::string& address) {
    ofxOscMessage message;
    message.setAddress(address);
    message.setQueuedBy(ofxOscMessage::QueuedBy::Instrument);
    return message;
}

// Faults can come with success: rows left out leave the rest of the table in use, so the return
// value, not an empty fault list, tells the caller whether to fall back.
bool readTableFile(const std::string& path, ModulationTable& table) {
    const ofFileText file = ofReadFile(path);
    std::vector<std::string> faults;
    const bool read = file && table.readJson(file.text, faults);
    if (!file) faults.push_back("cannot be read: " + file.error);
    for (const std::string& fault : faults) {
        ofLogWarning("modulation") << "modulation table " << path << ": " << fault
                                   << (read ? "; the row is left out" : "; the default table is used");
    }
    return read;
}

}  // namespace

void Modulation::start(ofxOscReceiver& receiver) {
    receiver_ = &receiver;
    std::error_code missing;
    const bool ownTable = !settings.tablePath.empty() && std::filesystem::exists(settings.tablePath, missing);
    const bool listening = !settings.audioSource.empty();
    on_ = ownTable || listening;
    if (!on_) return;
    table_ = ModulationTable::defaults();
    // A failed read may have changed the step, the interval or the rows before it gave up, so the
    // defaults are assigned again.
    if (ownTable && !readTableFile(settings.tablePath, table_)) table_ = ModulationTable::defaults();
    smoothed_.assign(table_.rows.size(), 0);
    std::cout << "modulation: " << table_.rows.size() << " rows from "
              << (ownTable ? settings.tablePath : std::string("the defaults")) << std::endl;
    if (!listening) return;
    ofAudioSettings audio = table_.audio;
    audio.source = settings.audioSource;
    audioIn_.start(audio);
}

void Modulation::stop() { audioIn_.stop(); }

// The values hold until the next call and step does not clear them: a beat left at true would
// press its buttons again on the following frame.
void Modulation::setTempoSignals(bool beatPulse, bool barPulse, float phase) {
    beat_ = beatPulse;
    bar_ = barPulse;
    phase_ = phase;
}

void Modulation::setAudioSignals(const ofAudioSignals& signals) { audio_ = signals; }

void Modulation::step(const PerformerSettings& performer, const SetupSettings& config, Clock::time_point now) {
    if (!on_) return;
    std::vector<ofxOscMessage>& messages = messages_;
    messages.clear();
    if (audioIn_.isRunning()) audioIn_.read(audio_);
    // The first step has no earlier time to measure from and counts as 0 seconds, so smoothed rows
    // stay put in that frame.
    const float seconds = lastStep_ == Clock::time_point{} ? 0 : std::chrono::duration<float>(now - lastStep_).count();
    lastStep_ = now;
    printOnsets();
    stepFaders(performer, config, now, seconds, messages);
    firePulses(messages);
    // Onsets are events, so they go once printOnsets and firePulses have both seen them; kept,
    // they could fire again next frame.
    audio_.onsets.clear();
    if (!messages.empty()) receiver_->enqueue(messages);
}

float Modulation::signalValue(ModulationSignal signal) const {
    switch (signal) {
        case ModulationSignal::Level: return audio_.level;
        case ModulationSignal::Low: return audio_.low;
        case ModulationSignal::Mid: return audio_.mid;
        case ModulationSignal::High: return audio_.high;
        case ModulationSignal::Onset: return audio_.onset;
        case ModulationSignal::Beat: return beat_ ? 1 : 0;
        case ModulationSignal::Bar: return bar_ ? 1 : 0;
        case ModulationSignal::Phase: return phase_;
    }
    return 0;
}

// Counts the events of this frame, so two onsets in one frame give two presses, while beat and bar
// give at most one. Levels and the phase give none.
int Modulation::pulses(ModulationSignal signal) const {
    switch (signal) {
        case ModulationSignal::Onset: return static_cast<int>(audio_.onsets.size());
        case ModulationSignal::Beat: return beat_ ? 1 : 0;
        case ModulationSignal::Bar: return bar_ ? 1 : 0;
        default: return 0;
    }
}

// Rows on the same fader add up.
void Modulation::stepFaders(const PerformerSettings& performer, const SetupSettings& config, Clock::time_point now,
                            float seconds, std::vector<ofxOscMessage>& messages) {
    for (auto& [address, fader] : faders_) fader.offset = 0;
    for (std::size_t i = 0; i < table_.rows.size(); ++i) {
        const ModulationRow& row = table_.rows[i];
        // The pointer is used unchecked because readJson keeps only rows whose control findControl
        // knows; a row added to the defaults must meet the same condition.
        const ControlRow* control = findControl(row.control);
        if (control->kind != ControlKind::Fader) continue;
        const float target = row.amount * shaped(signalValue(row.signal), row.curve) + row.offset;
        // Exponential smoothing that follows elapsed time, not the frame count: with smoothing
        // 0.05 and a frame of 0.05 seconds, the row covers 1 - 1/e, about 0.63, of the remaining
        // distance. Zero smoothing jumps to the target and avoids the division.
        const float step = row.smoothing > 0 ? 1 - std::exp(-seconds / row.smoothing) : 1;
        smoothed_[i] += (target - smoothed_[i]) * step;
        faders_[row.control].offset += smoothed_[i];
    }
    for (auto& [address, fader] : faders_) {
        stepFader(address, fader, faderPosition(*findControl(address), performer, config), now, messages);
    }
}

// The performer's position is whatever the fader shows that modulation did not send: a move of theirs (or a
// scene's) becomes the new rest, and for handsOnTime after it modulation sends nothing there.
void Modulation::stepFader(const std::string& address, Fader& fader, float position, Clock::time_point now,
                           std::vector<ofxOscMessage>& messages) {
    if (!std::isfinite(position)) return;
    // Until something is sent, the shown position is taken as the performer's each frame.
    // Afterwards a difference above 0.001 from the sent value means the fader was moved from
    // elsewhere, and only then does the hands-on time start.
    if (!fader.hasSent || std::fabs(position - fader.sent) > sameFaderPosition) {
        if (fader.hasSent) fader.touched = now;
        fader.performer = position;
        fader.hasSent = false;
    }
    if (now - fader.touched < handsOnTime) return;
    // The bounds stretch to include the performer's position, so one outside 0..1 is not pulled
    // in: at 1.2 the range is 0 to 1.2.
    const float wanted = std::clamp(fader.performer + fader.offset, std::min(0.0f, fader.performer),
                                    std::max(1.0f, fader.performer));
    const float from = fader.hasSent ? fader.sent : fader.performer;
    // Within a step of the performer's position, the fader goes back to exactly that.
    const bool atRest = std::fabs(wanted - fader.performer) < table_.step && from != fader.performer;
    // With the default step of 0.03125, a change from 0.5 to 0.52 waits and one to 0.54 is sent. A
    // return is judged apart: with 0.7 sent, the performer at 0.5 and 0.51 wanted, exactly 0.5
    // goes out.
    const bool visible = std::fabs(wanted - from) >= table_.step;
    const bool due = now - fader.sentAt >= std::chrono::duration<float>(table_.interval);
    if (!due || !(visible || atRest)) return;
    ofxOscMessage message = messageTo(address);
    message.addFloatArg(atRest ? fader.performer : wanted);
    messages.push_back(std::move(message));
    // The next frame compares the shown position with this value, so it must equal what the
    // message carried.
    fader.sent = atRest ? fader.performer : wanted;
    fader.hasSent = true;
    fader.sentAt = now;
}

void Modulation::firePulses(std::vector<ofxOscMessage>& messages) {
    for (const ModulationRow& row : table_.rows) {
        if (findControl(row.control)->kind == ControlKind::Fader) continue;
        for (int i = pulses(row.signal); i > 0; --i) press(row, messages);
    }
}

// A pad takes its position as (y, x), each on 0..1.
void Modulation::press(const ModulationRow& row, std::vector<ofxOscMessage>& messages) {
    ofxOscMessage message = messageTo(row.control);
    if (findControl(row.control)->kind == ControlKind::Spawn) {
        // Random positions keep 0.05 away from each edge; a row's own x and y are used as they
        // stand.
        std::uniform_real_distribution<float> anywhere(0.05f, 0.95f);
        const float x = row.randomPosition ? anywhere(random_) : row.x;
        const float y = row.randomPosition ? anywhere(random_) : row.y;
        message.addFloatArg(y);
        message.addFloatArg(x);
    } else {
        message.addFloatArg(1);
    }
    messages.push_back(std::move(message));
}

void Modulation::printOnsets() const {
    for (const ofAudioOnset& onset : audio_.onsets) {
        std::cout << "audio onset at " << std::fixed << std::setprecision(3) << onset.streamTime << " s"
                  << std::defaultfloat << std::endl;
    }
}
