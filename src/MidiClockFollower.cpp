// A MIDI clock's tempo by a least-squares line through its last ticks' arrival times.
#include "MidiClockFollower.h"

void MidiClockFollower::hear(ofMidiClock message, Clock::time_point at) {
    std::lock_guard lock(mutex_);
    if (message != ofMidiClock::Tick) {
        transport_.push_back(message);
        // A start counts the beats from its next tick; after a stop, a continue goes on counting, with the pause
        // left out of the fit.
        if (message == ofMidiClock::Start) firstTick_ = 0;
        else firstTick_ += static_cast<std::int64_t>(ticks_.size());
        ticks_.clear();
        return;
    }
    ticks_.push_back(at);
    if (ticks_.size() > ticksFitted) {
        ticks_.pop_front();
        ++firstTick_;
    }
}

std::vector<ofMidiClock> MidiClockFollower::takeTransport() {
    std::lock_guard lock(mutex_);
    std::vector<ofMidiClock> taken;
    taken.swap(transport_);
    return taken;
}

std::optional<MidiClockFollower::Timing> MidiClockFollower::timingAt(Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    if (ticks_.size() < fewestTicks || now - ticks_.back() > silence) return std::nullopt;
    // Tick number against seconds since the first tick kept: n = a + b t.
    const double count = static_cast<double>(ticks_.size());
    double sumT = 0, sumN = 0, sumTT = 0, sumTN = 0;
    for (std::size_t i = 0; i < ticks_.size(); ++i) {
        const double t = std::chrono::duration<double>(ticks_[i] - ticks_.front()).count();
        const double n = static_cast<double>(i);
        sumT += t;
        sumN += n;
        sumTT += t * t;
        sumTN += t * n;
    }
    const double spread = count * sumTT - sumT * sumT;
    if (spread <= 0) return std::nullopt;
    const double ticksPerSecond = (count * sumTN - sumT * sumN) / spread;
    const double offset = (sumN - ticksPerSecond * sumT) / count;
    const double sinceFirst = std::chrono::duration<double>(now - ticks_.front()).count();
    const double tick = static_cast<double>(firstTick_) + offset + ticksPerSecond * sinceFirst;
    // The start's first tick is beat 0.
    return Timing{60.0 * ticksPerSecond / ticksPerBeat, tick / ticksPerBeat};
}
