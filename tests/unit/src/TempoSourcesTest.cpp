#include "TempoSources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Clock = MidiClockFollower::Clock;
using Source = TempoSources::Source;

// Four beats of ticks at `bpm`, the last one just now.
void ticksUntilNow(TempoSources& sources, double bpm) {
    const std::chrono::duration<double> gap(60.0 / bpm / MidiClockFollower::ticksPerBeat);
    const auto now = Clock::now();
    const int count = 4 * MidiClockFollower::ticksPerBeat + 1;
    for (int i = count - 1; i >= 0; --i) {
        sources.hearMidiClock(ofMidiClock::Tick, now - std::chrono::duration_cast<Clock::duration>(gap * i));
    }
}

std::vector<std::string> addresses(const std::vector<ofxOscMessage>& messages) {
    std::vector<std::string> found;
    for (const ofxOscMessage& message : messages) found.push_back(message.getAddress());
    return found;
}

float tempoIn(const std::vector<ofxOscMessage>& messages) {
    for (const ofxOscMessage& message : messages) {
        if (message.getAddress() == tempoAddress::tempo) return message.getArgAsFloat(0);
    }
    return 0;
}

}  // namespace

// The latest source to speak leads: a controller's tempo takes over from a steady MIDI clock, which speaks again
// (and leads) only when its own tempo moves.
TEST(TempoSourcesTest, TheLatestSourceToSpeakLeads) {
    TempoSources sources;
    TempoClock clock;
    std::vector<ofxOscMessage> out;
    sources.hearMidiClock(ofMidiClock::Start, Clock::now());
    ticksUntilNow(sources, 100);
    sources.poll(clock, out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.front().getAddress(), tempoAddress::start);
    EXPECT_NEAR(tempoIn(out), 100, 0.1);
    EXPECT_EQ(out[1].getArgAsString(1), "midi");
    EXPECT_EQ(sources.leader(), Source::Midi);

    clock.setBpm(140);
    sources.heard(Source::Controller);
    out.clear();
    ticksUntilNow(sources, 100);
    sources.poll(clock, out);
    EXPECT_TRUE(out.empty()) << addresses(out).front();

    ticksUntilNow(sources, 90);
    sources.poll(clock, out);
    EXPECT_EQ(sources.leader(), Source::Midi);
    EXPECT_NEAR(tempoIn(out), 90, 0.1);
}

// While the MIDI clock leads, a clock whose beat drifts by more than a frame's share is moved back onto it.
TEST(TempoSourcesTest, TheLeadersBeatIsFollowed) {
    TempoSources sources;
    TempoClock clock;
    for (int frame = 0; frame < 10; ++frame) clock.advanceFrame();
    ticksUntilNow(sources, 120);
    std::vector<ofxOscMessage> out;
    sources.poll(clock, out);
    ASSERT_EQ(addresses(out), (std::vector<std::string>{tempoAddress::beat}));
    // Four beats of ticks end on a beat: the bar's first.
    const float barBeat = out[0].getArgAsFloat(0);
    EXPECT_LT(std::min(barBeat, 4 - barBeat), 0.05) << barBeat;
    ASSERT_TRUE(clock.setBarBeat(barBeat));
    out.clear();
    sources.poll(clock, out);
    EXPECT_TRUE(out.empty());
}

TEST(TempoSourcesTest, SourcesByName) {
    for (const Source source : {Source::Tap, Source::Midi, Source::Link}) {
        EXPECT_EQ(TempoSources::sourceNamed(TempoSources::nameOf(source)), source);
    }
    EXPECT_EQ(TempoSources::sourceNamed(""), Source::Controller);
    EXPECT_EQ(TempoSources::sourceNamed("anything"), Source::Controller);
    EXPECT_EQ(tempoMessage(97, Source::Controller).getNumArgs(), 1);
    EXPECT_EQ(tempoMessage(97, Source::Link).getArgAsString(1), "link");
}
