/*
 * Feeds addresses as a user would type them to ofParseShareOutput and compares the result with
 * literal text: the label, the pipeline description, the element properties and, for network
 * outputs, what a receiver needs. Two encoder sets, with and without H.264, drive the choice of
 * codec. A parse gives either an output or an empty result with its reason in the error string, so
 * the refused cases check both. The comparisons are all on strings; the tests start no pipeline.
 */
#include "share/ofShareOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The second member is the frame rate from which the keyframe distance is derived: 30 gives a
// distance of 60.
const ofShareEncoders withH264{true, 30};
const ofShareEncoders withoutH264{false, 30};

// Flattens the properties to "element.property=value;" in stored order, so one string comparison
// catches a wrong name or value, a missing or extra setting and a changed order.
std::string propertiesOf(const ofShareOutput& output) {
    std::string text;
    for (const ofShareProperty& setting : output.properties) {
        text += setting.element + "." + setting.property + "=" + setting.value + ";";
    }
    return text;
}

TEST(ofShareOutputTest, EachSchemeBuildsItsBranchWithWhatTheUserTypedKeptOutOfTheDescription) {
    struct Case {
        const char* uri;
        ofShareEncoders encoders;
        const char* descriptionHas;
        const char* properties;
    };
    const Case cases[] = {
        {"srt://:7001", withH264, "x264enc tune=zerolatency", "out.uri=srt://:7001?mode=listener;"},
        {"srt://10.0.0.2:7001", withH264, "mpegtsmux alignment=7 ! srtsink", "out.uri=srt://10.0.0.2:7001?mode=caller;"},
        {"srt://:7001", withoutH264, "vp8enc", "out.uri=srt://:7001?mode=listener;"},
        {"rtp://stage-2.local:5000", withH264, "format=I420,colorimetry=1:4:0:0 ! jpegenc", "out.host=stage-2.local;out.port=5000;"},
        {"v4l2:///dev/video10", withH264, "v4l2sink", "out.device=/dev/video10;"},
        {"show.mkv", withH264, "h264parse config-interval=-1 ! matroskamux", "out.location=show.mkv;"},
        {"show.mkv", withoutH264, "vp8enc", "out.location=show.mkv;"},
        {"/rec/Show.MP4", withH264, "mp4mux", "out.location=/rec/Show.MP4;"},
        {"my show ! fakesink.webm", withH264, "webmmux", "out.location=my show ! fakesink.webm;"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto output = ofParseShareOutput(c.uri, c.encoders, error);
        ASSERT_TRUE(output) << c.uri << ": " << error;
        EXPECT_EQ(output->label, c.uri);
        EXPECT_NE(output->description.find(c.descriptionHas), std::string::npos) << c.uri << ": " << output->description;
        // In a description, " ! " links one element to the next, so a file name such as "my show !
        // fakesink.webm" would add an element if pasted in. It has to arrive as the location
        // property, whose value is not read as pipeline syntax.
        EXPECT_EQ(output->description.find(c.uri), std::string::npos) << c.uri << ": " << output->description;
        EXPECT_EQ(propertiesOf(*output), c.properties) << c.uri;
    }
}

TEST(ofShareOutputTest, KeyframesComeAtLeastEveryTwoSecondsOfTheFrameRate) {
    std::string error;
    EXPECT_NE(ofParseShareOutput("srt://:7001", withH264, error)->description.find("key-int-max=60"), std::string::npos);
    EXPECT_NE(ofParseShareOutput("a.webm", withH264, error)->description.find("keyframe-max-dist=60"), std::string::npos);
    // A rate of 0 gives nothing to multiply; the expected 120 equals two seconds at 60 frames a
    // second.
    EXPECT_NE(ofParseShareOutput("a.mkv", {true, 0}, error)->description.find("key-int-max=120"), std::string::npos);
}

TEST(ofShareOutputTest, NetworkOutputsTellHowToReceiveThem) {
    std::string error;
    // RTP packets carry a payload number but not the encoding's name, so port, payload 26 and
    // clock 90000 have to agree between the command and the session description.
    const auto rtp = ofParseShareOutput("rtp://127.0.0.1:5000", withH264, error);
    EXPECT_EQ(rtp->receiveCommand,
              "gst-launch-1.0 udpsrc port=5000 caps=\"application/x-rtp,media=video,clock-rate=90000,"
              "encoding-name=JPEG,payload=26\" ! rtpjpegdepay ! jpegdec ! videoconvert ! autovideosink");
    EXPECT_NE(rtp->sessionDescription.find("m=video 5000 RTP/AVP 26\na=rtpmap:26 JPEG/90000\n"), std::string::npos);
    EXPECT_NE(rtp->sessionDescription.find("c=IN IP4 127.0.0.1\n"), std::string::npos);
    EXPECT_EQ(rtp->sessionFileName, "rtp-127.0.0.1-5000.sdp");
    EXPECT_EQ(ofParseShareOutput("srt://:7001", withH264, error)->receiveCommand,
              "gst-launch-1.0 srtsrc uri=srt://127.0.0.1:7001 ! decodebin ! videoconvert ! autovideosink");
    EXPECT_EQ(ofParseShareOutput("srt://10.0.0.2:7001", withH264, error)->receiveCommand,
              "gst-launch-1.0 srtsrc uri=srt://:7001 ! decodebin ! videoconvert ! autovideosink");
}

TEST(ofShareOutputTest, WhatCannotBeAnOutputSaysWhy) {
    struct Case {
        const char* uri;
        ofShareEncoders encoders;
        const char* reason;
    };
    // SRT accepts an address without a host, RTP does not. A query, a space or a semicolon gets
    // the same answer as a missing port, so extra settings cannot ride along in an address. MP4
    // has no VP8 fallback, unlike MKV, and is refused without H.264.
    const Case cases[] = {
        {"http://x:80", withH264, "unknown scheme \"http\""},
        {"srt://:0", withH264, "port 0 is out of range"},
        {"srt://:70000", withH264, "port 70000 is out of range"},
        {"srt://host", withH264, "expected HOST:PORT or :PORT"},
        {"srt://h:1?passphrase=x", withH264, "expected HOST:PORT or :PORT"},
        {"srt://a b:1", withH264, "expected HOST:PORT or :PORT"},
        {"rtp://:5000", withH264, "the host is missing"},
        {"rtp://h;x:5000", withH264, "expected HOST:PORT"},
        {"v4l2:///etc/passwd", withH264, "expected v4l2:///dev/videoN"},
        {"show.avi", withH264, "not an output"},
        {"show.mp4", withoutH264, "no H.264 encoder for MP4"},
        {"", withH264, "empty output"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ofParseShareOutput(c.uri, c.encoders, error)) << c.uri;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.uri << ": " << error;
    }
}

TEST(ofShareOutputTest, RecordingMovesToAnotherPath) {
    std::string error;
    auto output = ofParseShareOutput("show.mkv", withH264, error);
    // The label and the location property have to change together, or the output would report one
    // path and write to another.
    output->recordTo("show-2.mkv");
    EXPECT_EQ(output->label, "show-2.mkv");
    EXPECT_EQ(propertiesOf(*output), "out.location=show-2.mkv;");
}

}  // namespace
