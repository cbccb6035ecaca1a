/*
 * Steps an Autopilot by hand and judges it by the OSC messages it puts into a receiver's queue.
 * open() loads the sources, setIdleSeconds() sets the wait, touched() restarts that wait and ends
 * any playing, and step() queues the messages of one frame. The queue is drained after a step so
 * each check sees that step alone. Times are computed and passed in, so no test has to sleep.
 */
#include "Autopilot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

using Clock = Autopilot::Clock;
using namespace std::chrono_literals;

// The messages the autopilot queued in one step, taken off the receiver.
std::vector<ofxOscMessage> drain(ofxOscReceiver& receiver) {
    // Reading a message removes it, so the next call shows only what later steps have added.
    std::vector<ofxOscMessage> taken;
    ofxOscMessage message;
    while (receiver.getNextMessage(message)) taken.push_back(message);
    return taken;
}

// Wraps the body in the header and closing line of a recording. The process id in the name keeps
// test runs side by side from sharing a file; the caller deletes it.
std::string writeRecording(const std::string& body) {
    const std::string name = "autopilot-test-" + std::to_string(::getpid()) + ".lrec";
    const auto path = std::filesystem::temp_directory_path() / name;
    std::ofstream(path) << "lumenograph-record 1\nseed 1\nwindow 1024 768\nfps 60\n" << body << "end\n";
    return path.string();
}

}  // namespace

TEST(Autopilot, SourcesAreParsedAndAnEmptyOneIsRefused) {
    std::vector<std::string> sources;
    std::string error;
    EXPECT_TRUE(parseAutopilotSources("show.lrec,generative", sources, error));
    EXPECT_EQ(sources, (std::vector<std::string>{"show.lrec", "generative"}));
    // One empty part refuses the whole list, whether it is the entire text, the first part or one
    // in the middle.
    for (const char* bad : {"", ",generative", "show.lrec,,generative"}) {
        EXPECT_FALSE(parseAutopilotSources(bad, sources, error)) << bad;
    }
}

TEST(Autopilot, TakesOverAfterTheIdleTimeAndATouchHandsBack) {
    Autopilot autopilot;
    std::string error;
    ASSERT_TRUE(autopilot.open({"generative"}, error)) << error;
    autopilot.setIdleSeconds(2);
    Scenes scenes;
    scenes.save(4, PerformerSettings());
    ofxOscReceiver receiver;
    const Clock::time_point start = Clock::now();
    // Starts the idle wait at a known moment: 1 s later is too early for the limit of 2 s, and
    // exactly 2 s is enough.
    autopilot.touched(start);

    autopilot.step(start + 1s, scenes, 0, receiver);
    EXPECT_FALSE(autopilot.playing());
    EXPECT_TRUE(drain(receiver).empty());
    EXPECT_EQ(autopilot.showing(), "off");

    autopilot.step(start + 2s, scenes, 0, receiver);
    ASSERT_TRUE(autopilot.playing());
    const std::vector<ofxOscMessage> played = drain(receiver);
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].getAddress(), "/scene/morph");
    EXPECT_EQ(played[0].getArgAsInt32(0), 4);  // the one filled slot
    EXPECT_EQ(played[1].getAddress(), "/pad/1");
    for (const ofxOscMessage& message : played) EXPECT_EQ(message.queuedBy(), ofxOscMessage::QueuedBy::Autopilot);
    EXPECT_EQ(autopilot.showing(), "generative, scene 4");

    // The touch at 3 s ends the playing and moves the next takeover to 3 + 2 = 5 s, so the step at
    // 4 s stays silent.
    EXPECT_TRUE(autopilot.touched(start + 3s));
    EXPECT_FALSE(autopilot.playing());
    EXPECT_EQ(autopilot.showing(), "off");
    autopilot.step(start + 4s, scenes, 0, receiver);
    EXPECT_TRUE(drain(receiver).empty()) << "it waits the idle time again";
    autopilot.step(start + 5s, scenes, 0, receiver);
    EXPECT_TRUE(autopilot.playing());
    // Throws away the messages of the takeover, so the next drain shows the step at 6 s alone.
    drain(receiver);
    autopilot.step(start + 6s, scenes, Autopilot::generativeBalls, receiver);
    EXPECT_TRUE(drain(receiver).empty()) << "no spawn on a full stage";
}

TEST(Autopilot, ARecordingPlaysItsControlMessagesFrameByFrameLoopedWithoutScenesOrMidi) {
    // A frame line closes the messages before it: frame 0 has a pad and a scene save, frame 1 only
    // a MIDI message, frame 2 a fader.
    const std::string path = writeRecording(
        "osc 0 0 \"/pad/1\" f 0.5 f 0.5\nosc 0 1 \"/scene/save\" i 3\nframe 0\n"
        "osc 1 0 \"/midi/forget\" s \"/zoom\"\nframe 1\nosc 2 0 \"/1/multifader1/1\" f 0.25\nframe 2\n");
    Autopilot autopilot;
    std::string error;
    ASSERT_TRUE(autopilot.open({path}, error)) << error;
    // Only open() needs the file; playback has to go on after it is deleted.
    std::remove(path.c_str());
    // With no idle time the very first step takes over, so step 0 plays recorded frame 0.
    autopilot.setIdleSeconds(0);
    Scenes scenes;
    ofxOscReceiver receiver;
    std::vector<std::string> addresses;
    for (int frame = 0; frame < 6; ++frame) {
        autopilot.step(Clock::now(), scenes, 0, receiver);
        for (const ofxOscMessage& message : drain(receiver)) addresses.push_back(message.getAddress());
        addresses.push_back("|");
    }
    // A bar ends each step. Six steps run the three frames twice; the scene save is missing from
    // frame 0, and frame 1 is left empty but still takes its step, which keeps the timing.
    EXPECT_EQ(addresses, (std::vector<std::string>{"/pad/1", "|", "|", "/1/multifader1/1", "|", "/pad/1", "|", "|",
                                                   "/1/multifader1/1", "|"}));
    EXPECT_EQ(autopilot.showing(), std::filesystem::path(path).filename().string());
}

TEST(Autopilot, AnUnreadableRecordingIsRefused) {
    Autopilot autopilot;
    std::string error;
    EXPECT_FALSE(autopilot.open({"/nonexistent/show.lrec"}, error));
    EXPECT_NE(error.find("/nonexistent/show.lrec"), std::string::npos) << error;
    // A refused open() has to leave the autopilot off, with the path named in the error.
    EXPECT_FALSE(autopilot.enabled());
}
