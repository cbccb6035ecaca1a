/*
 * Runs GStreamer pipelines and checks what arrives at their far ends: frames read back from a
 * socket, bytes in a file, lines in the log. A pipeline takes a list of outputs, and publish() has
 * a writer fill a BGRA frame that goes to them. GStreamer works on threads of its own, so effects
 * can come later than the call that causes them; the tests poll for those with eventually().
 * Sockets and files lie in the fixture's runtime folder.
 */
#include "ServerLog.h"
#include "ShareTestSupport.h"

#include "share/ofSharePipeline.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sharetest::eventually;
using sharetest::FrameReader;
using sharetest::loggedLines;
using sharetest::RuntimeFolder;

constexpr int width = 64, height = 48;
// Four bytes a pixel and no padding between rows: 64 * 48 * 4 = 12288 bytes. The file tests count
// frames by dividing the file into pieces of this size.
constexpr std::size_t frameBytes = width * height * 4;

// Pixel (x, y) is blue x, green y: a frame read upside down or shifted shows at once.
bool writeGradient(std::uint8_t* bgra, int w, int h) {
    for (int y = 0; y < h; ++y) {
        // The pointer runs on from one row to the next, so rows lie top down and close together.
        // At 64 by 48 both coordinates fit a byte without wrapping.
        for (int x = 0; x < w; ++x, bgra += 4) {
            bgra[0] = static_cast<std::uint8_t>(x);
            bgra[1] = static_cast<std::uint8_t>(y);
            bgra[2] = 200;
            bgra[3] = 255;
        }
    }
    return true;
}

// Fills the buffer with white before declining, so a frame sent in spite of the false result would
// differ from the gradient the reader expects.
bool writeNoFrame(std::uint8_t* bgra, int w, int h) {
    std::memset(bgra, 0xff, static_cast<std::size_t>(w) * h * 4);
    return false;
}

std::vector<std::uint8_t> gradient() {
    std::vector<std::uint8_t> frame(frameBytes);
    writeGradient(frame.data(), width, height);
    return frame;
}

// Publishes in every round because a reader that has just connected may miss earlier frames. If no
// frame comes before eventually() gives up, the result is empty and fails the caller's comparison
// with the gradient.
std::vector<std::uint8_t> publishUntilRead(ofSharePipeline& pipeline, FrameReader& reader) {
    std::vector<std::uint8_t> frame;
    eventually([&] {
        pipeline.publish(writeGradient);
        frame = reader.next(20 * GST_MSECOND);
        return !frame.empty();
    });
    return frame;
}

// Counts a missing file as size 0 through the overload that does not throw, so polling can begin
// before the sink has created the file.
std::uintmax_t sizeOf(const fs::path& file) {
    std::error_code missing;
    const auto size = fs::file_size(file, missing);
    return missing ? 0 : size;
}

class ofSharePipelineTest : public ::testing::Test {
protected:
    // GStreamer has to be initialised before a pipeline is built; once for the whole suite is
    // enough.
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }

    // Has to stay above socketPath_, which is built from its path: members are initialised in the
    // order of declaration.
    RuntimeFolder runtime_;
    const std::string socketPath_ = (runtime_.path() / "Stage").string();
};

TEST_F(ofSharePipelineTest, ReadersAreCountedAndGetTheFramesAsWritten) {
    ofSharePipeline pipeline({ofShareOutput::socket(socketPath_)}, width, height, 60);
    ASSERT_TRUE(pipeline.isOpen());
    EXPECT_FALSE(pipeline.wantsFrames()) << "nobody reads yet";

    auto first = std::make_unique<FrameReader>(socketPath_, pipeline.caps());
    ASSERT_TRUE(first->started());
    // The connection is noticed on another thread, so the wish for frames is awaited. Publishing
    // before it turns true would not test the writer's refusal.
    ASSERT_TRUE(eventually([&] { return pipeline.wantsFrames(); }));
    EXPECT_FALSE(pipeline.publish(writeNoFrame)) << "a writer without a frame sends nothing";
    EXPECT_EQ(publishUntilRead(pipeline, *first), gradient()) << "the first frame read is the first one written";

    FrameReader second(socketPath_, pipeline.caps());
    EXPECT_EQ(publishUntilRead(pipeline, second), gradient());
    first.reset();
    EXPECT_EQ(publishUntilRead(pipeline, second), gradient()) << "one reader leaving leaves the other served";
    EXPECT_TRUE(pipeline.wantsFrames());
    EXPECT_TRUE(pipeline.healthy());
}

TEST_F(ofSharePipelineTest, LastReaderLeavingStopsTheWish) {
    ofSharePipeline pipeline({ofShareOutput::socket(socketPath_)}, width, height, 60);
    {
        // The reader lives only in this block. Leaving it destroys the reader, and the pipeline
        // has to notice that nobody is left.
        FrameReader reader(socketPath_, pipeline.caps());
        ASSERT_TRUE(reader.started());
        ASSERT_TRUE(eventually([&] { return pipeline.wantsFrames(); }));
    }
    EXPECT_TRUE(eventually([&] { return !pipeline.wantsFrames(); }));
}

TEST_F(ofSharePipelineTest, DescribedSinkAlwaysWantsFramesAndGetsThemWhole) {
    const fs::path file = runtime_.path() / "frames.bgra";
    // Unbuffered mode writes each frame to the file as it comes. With buffering the file size
    // could lag behind the frames published, and the exact sizes awaited below might not appear.
    ofSharePipeline pipeline({ofShareOutput::described("filesink buffer-mode=unbuffered location=" + file.string())},
                             width, height, 60);
    ASSERT_TRUE(pipeline.isOpen());
    EXPECT_TRUE(pipeline.wantsFrames()) << "a described sink says nothing of its readers";
    // Each frame is awaited before the next is published, so none is lost to a full queue. The
    // size has to pass through exactly 12288, 24576 and 36864 bytes; a partial or doubled frame
    // would miss a step.
    for (std::uintmax_t frames = 1; frames <= 3; ++frames) {
        ASSERT_TRUE(pipeline.publish(writeGradient));
        ASSERT_TRUE(eventually([&] { return sizeOf(file) == frames * frameBytes; })) << sizeOf(file);
    }
    std::vector<std::uint8_t> written(frameBytes);
    std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(written.data()), frameBytes);
    EXPECT_EQ(written, gradient());
    EXPECT_FALSE(fs::exists(socketPath_));
}

TEST_F(ofSharePipelineTest, SinkThatCannotStartIsReportedInOneLineAndIsSafe) {
    // The entries fail in different ways: an unknown element, a file in a folder that does not
    // exist, two descriptions that bring their own source and so offer no free input for the
    // frames, and a socket in a missing folder.
    const ofShareOutput sinks[] = {
        ofShareOutput::described("nosuchsinkelement"),
        ofShareOutput::described("filesink location=/nonexistent/folder/frames.bgra"),
        ofShareOutput::described("videotestsrc ! fakesink"),
        ofShareOutput::described("videotestsrc"),
        ofShareOutput::socket((runtime_.path() / "missing" / "Stage").string()),
    };
    for (const ofShareOutput& sink : sinks) {
        std::string log;
        // Held outside the lambda so the pipeline outlives the log capture: the constructor's line
        // is counted first, then the methods are called on the failed object.
        std::unique_ptr<ofSharePipeline> pipeline;
        const auto open = [&] {
            pipeline = std::make_unique<ofSharePipeline>(std::vector<ofShareOutput>{sink}, width, height, 60);
        };
        EXPECT_EQ(loggedLines(open, &log), 1) << sink.label << ": " << log;
        EXPECT_FALSE(pipeline->isOpen());
        EXPECT_FALSE(pipeline->wantsFrames());
        EXPECT_FALSE(pipeline->publish(writeGradient));
        EXPECT_FALSE(pipeline->healthy());
    }
}

TEST_F(ofSharePipelineTest, ErrorWhileRunningIsReportedOnceAndEndsThePublication) {
    // On Linux /dev/full opens normally but refuses each write as if the disk were full, so this
    // sink starts and breaks only when data reaches it.
    ofSharePipeline pipeline({ofShareOutput::described("filesink location=/dev/full")}, width, height, 60);
    ASSERT_TRUE(pipeline.isOpen());
    std::string log;
    const int lines = loggedLines([&] {
        // Publishing goes on in each round because the file sink buffers by default, so the
        // failing write may come only after several frames.
        EXPECT_TRUE(eventually([&] {
            pipeline.publish(writeGradient);
            return !pipeline.healthy();
        }));
        EXPECT_FALSE(pipeline.healthy());
        // Called inside the capture on purpose: a publish after the failure has to return false
        // without adding a second line to the count.
        EXPECT_FALSE(pipeline.publish(writeGradient));
    }, &log);
    EXPECT_EQ(lines, 1) << log;
    EXPECT_NE(log.find("no longer published"), std::string::npos) << log;
}

TEST_F(ofSharePipelineTest, OutputThatFailsIsTakenOutAndTheOthersRunOn) {
    const fs::path file = runtime_.path() / "frames.bgra";
    ofSharePipeline pipeline({ofShareOutput::described("filesink location=/dev/full"),
                              ofShareOutput::described("filesink buffer-mode=unbuffered location=" + file.string())},
                             width, height, 60);
    // running() goes by the output's place in the constructor's list: 0 is the one that will fail,
    // 1 the one that has to survive.
    ASSERT_TRUE(pipeline.running(0) && pipeline.running(1));
    std::string log;
    const int lines = loggedLines([&] {
        EXPECT_TRUE(eventually([&] {
            pipeline.publish(writeGradient);
            // Both halves matter: the failed output has to be out while the pipeline as a whole
            // still counts as healthy. One broken output ends the publication only when no other
            // is left.
            return pipeline.healthy() && !pipeline.running(0);
        }));
        // The outputs' queues are leaky: the other output must go on taking frames, not take every one.
        const std::uintmax_t before = sizeOf(file);
        // Waits for three more frames, 36864 bytes, so that a single frame already under way does
        // not pass for a steady flow. The comparison is >= because several frames may be written
        // between two polls.
        EXPECT_TRUE(eventually([&] {
            EXPECT_TRUE(pipeline.publish(writeGradient));
            return sizeOf(file) >= before + 3 * frameBytes;
        })) << "the other output stalled";
        EXPECT_TRUE(pipeline.healthy());
    }, &log);
    EXPECT_EQ(lines, 1) << log;
    EXPECT_NE(log.find("no longer published to filesink location=/dev/full: "), std::string::npos) << log;
    EXPECT_TRUE(pipeline.running(1));
}

TEST_F(ofSharePipelineTest, OutputThatCannotStartIsReportedAndTheOthersStart) {
    const fs::path file = runtime_.path() / "frames.bgra";
    std::string log;
    std::unique_ptr<ofSharePipeline> pipeline;
    const int lines = loggedLines([&] {
        // No frame is published here: both outputs are judged right after construction, so the bad
        // folder has to show while the pipeline starts.
        pipeline = std::make_unique<ofSharePipeline>(
            std::vector<ofShareOutput>{ofShareOutput::described("filesink location=/nonexistent/folder/frames.bgra"),
                                       ofShareOutput::described("filesink location=" + file.string())},
            width, height, 60);
    }, &log);
    EXPECT_EQ(lines, 1) << log;
    EXPECT_NE(log.find("/nonexistent/folder/frames.bgra"), std::string::npos) << log;
    EXPECT_FALSE(pipeline->running(0));
    EXPECT_TRUE(pipeline->running(1));
}

// The JPEG of BGRx frames is one RTP/JPEG cannot carry: the payloader drops every frame with a warning only.
TEST_F(ofSharePipelineTest, WarningsOfAnOutputAreReportedAndRateLimited) {
    ofSharePipeline pipeline(
        {ofShareOutput::described("videoconvert ! video/x-raw,format=BGRx ! jpegenc ! rtpjpegpay ! fakesink")}, width,
        height, 60);
    ASSERT_TRUE(pipeline.isOpen());
    std::string log;
    const int lines = loggedLines([&] {
        // Twenty frames 10 ms apart give about 200 ms of repeated warnings, of which one line may
        // reach the log. The pauses let the pipeline's threads handle a frame before the next one
        // comes.
        for (int i = 0; i < 20; ++i) {
            pipeline.publish(writeGradient);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // A warning, unlike an error, must not take the output down.
            EXPECT_TRUE(pipeline.healthy());
        }
    }, &log);
    EXPECT_EQ(lines, 1) << log;
    EXPECT_NE(log.find("Invalid component"), std::string::npos) << log;
}

TEST(ofShareCapsTest, AnnouncesBgraAtTheSizeAndRate) {
    struct Case {
        int width, height;
        double framerate;
        const char* caps;
    };
    // The rate becomes a fraction: 60 is 60/1 and 29.97 is 2997/100, the decimal taken literally
    // and not 30000/1001. A rate of 0 gives 0/1, which GStreamer caps use for a variable rate.
    for (const Case& c : {Case{1024, 768, 60, "video/x-raw,format=BGRA,width=1024,height=768,framerate=60/1"},
                          Case{640, 480, 0, "video/x-raw,format=BGRA,width=640,height=480,framerate=0/1"},
                          Case{800, 600, 29.97, "video/x-raw,format=BGRA,width=800,height=600,framerate=2997/100"}}) {
        EXPECT_EQ(ofShareCaps(c.width, c.height, c.framerate), c.caps);
    }
}

}  // namespace
