/*
 * Hands white frames to an ofSharePreview and checks the JPEG pictures it gives back. A frame goes
 * in with its size and a time, through readAndPush() or as a finished buffer through push(), and
 * take() yields a picture once one is ready, so the tests poll for it. Because the time is an
 * argument, intervals pass without sleeping.
 */
#include "ShareTestSupport.h"

#include "share/ofSharePipeline.h"
#include "share/ofSharePreview.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using sharetest::eventually;
using Clock = ofSharePreview::Clock;

constexpr int width = 64, height = 48;

bool writeWhite(std::uint8_t* bgra, int w, int h) {
    std::memset(bgra, 0xff, static_cast<std::size_t>(w) * h * 4);
    return true;
}

// The width and height a JPEG's frame header gives, or {0, 0}.
std::pair<int, int> jpegSize(const std::vector<std::uint8_t>& jpeg) {
    // Starts behind the two-byte start marker and hops between segments. A segment's length counts
    // its own two bytes but not the marker, hence 2 + length. The bound keeps reads up to at + 8
    // inside the data.
    for (std::size_t at = 2; at + 9 < jpeg.size();) {
        if (jpeg[at] != 0xff) return {0, 0};
        const std::uint8_t marker = jpeg[at + 1];
        if (marker >= 0xc0 && marker <= 0xc2) {
            // The frame header stores height before width, high byte first: bytes 0x01 0x40 give 1
            // << 8 | 64 = 320.
            return {jpeg[at + 7] << 8 | jpeg[at + 8], jpeg[at + 5] << 8 | jpeg[at + 6]};
        }
        at += 2 + static_cast<std::size_t>(jpeg[at + 2] << 8 | jpeg[at + 3]);
    }
    return {0, 0};
}

std::vector<std::uint8_t> firstPicture(ofSharePreview& preview, ofFrameWriter write, int w, int h) {
    std::vector<std::uint8_t> jpeg;
    auto now = Clock::now();
    eventually([&] {
        // Moves the time on by a whole interval each round, so every frame is due however fast the
        // polling runs.
        now += ofSharePreview::interval;
        preview.readAndPush(write, w, h, now);
        return preview.take(jpeg);
    });
    return jpeg;
}

TEST(ofSharePreviewTest, PicturesAre320WideWithTheFramesAspectAndEvenHeight) {
    // The height is 320 * h / w, made even: 1920x1080 gives 180, and 99x100 gives 323.2, for which
    // 322 is expected.
    const std::tuple<int, int, int> cases[] = {{64, 48, 240}, {1920, 1080, 180}, {99, 100, 322}};
    for (const auto& [w, h, expected] : cases) {
        ofSharePreview preview;
        const std::vector<std::uint8_t> jpeg = firstPicture(preview, writeWhite, w, h);
        ASSERT_GE(jpeg.size(), 2u) << w << "x" << h;
        EXPECT_EQ(jpeg[0], 0xff);
        EXPECT_EQ(jpeg[1], 0xd8);
        EXPECT_EQ(jpegSize(jpeg), std::make_pair(320, expected)) << w << "x" << h;
    }
}

TEST(ofSharePreviewTest, AFrameIsDueAtMostOnceAnInterval) {
    ofSharePreview preview;
    const auto start = Clock::now();
    EXPECT_TRUE(preview.due(start));
    preview.readAndPush(writeWhite, width, height, start);
    EXPECT_FALSE(preview.due(start + ofSharePreview::interval / 2));
    EXPECT_TRUE(preview.due(start + ofSharePreview::interval));
}

TEST(ofSharePreviewTest, TheFrameTheOutputsGotIsHandedOverNotReadAgain) {
    ofSharePipeline pipeline({ofShareOutput::described("fakesink")}, width, height, 60);
    ASSERT_TRUE(pipeline.isOpen());
    ofGstMiniRef<GstBuffer> sent;
    // The 7 comes back as the buffer's offset, which ties `sent` to this very publish.
    ASSERT_TRUE(pipeline.publish(writeWhite, 7, &sent));
    ASSERT_TRUE(sent);
    EXPECT_EQ(GST_BUFFER_OFFSET(sent.get()), 7u);
    EXPECT_EQ(gst_buffer_get_size(sent.get()), static_cast<gsize>(width * height * 4));
    ofSharePreview preview;
    // The reference is moved away here, so the checks on the buffer have to come before.
    preview.push(std::move(sent), width, height, Clock::now());
    std::vector<std::uint8_t> jpeg;
    EXPECT_TRUE(eventually([&] { return preview.take(jpeg); }));
}

}  // namespace
