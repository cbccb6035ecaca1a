// Control changes sent, remembered a second per device, channel and number, to recognise their echoes.
#include "midi/ofMidiEchoFilter.h"

void ofMidiEchoFilter::sent(const std::string& device, int channel, int number, int value, Clock::time_point when) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A key not yet sent gets a fresh entry with value -1, so a first 64 starts with one echo due.
    Sent& last = sent_[Key{device, channel, number}];
    // Sending 64 three times leaves three echoes due; 65 after that starts again at one.
    last.echoes = last.value == value ? last.echoes + 1 : 1;
    last.value = value;
    last.when = when;
}

bool ofMidiEchoFilter::isEcho(const std::string& device, const ofMidiEvent& event, Clock::time_point when) {
    if (event.kind != ofMidiEvent::Kind::ControlChange) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = sent_.find(Key{device, event.channel, event.number});
    if (found == sent_.end()) return false;
    Sent& last = found->second;
    const bool echo = last.value == event.value && when >= last.when && when - last.when <= echoTime;
    // The count falls only on a match; a late or different value forgets the entry.
    if (!echo || --last.echoes == 0) sent_.erase(found);
    return echo;
}
