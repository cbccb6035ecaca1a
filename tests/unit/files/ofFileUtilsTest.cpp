/*
 * Checks the file helpers on real files in scratch folders that are removed after each test. The
 * cases cover claiming a free name, alone and from several threads at once, replacing a file in
 * one step, and reading one whole. Failures are checked as closely as successes: the reason given,
 * and that nothing half done stays on disk.
 */
#include "TestSupport.h"
#include "files/ofFileUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ofFileUtilsTest, CreateFreeFileTakesTheNextFreeNameAndOverwritesNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> taken;
        std::string asked;
        std::string made;
    };
    // The number goes before the last extension only, so "show.tar.gz" becomes "show.tar-2.gz",
    // and counting starts at 2. A trailing slash marks a name to be made as a folder, which blocks
    // the name as a file does.
    const Case cases[] = {
        {"a free name", {}, "show.lrec", "show.lrec"},
        {"a taken name", {"show.lrec"}, "show.lrec", "show-2.lrec"},
        {"the next one taken too", {"show.lrec", "show-2.lrec"}, "show.lrec", "show-3.lrec"},
        {"a gap is filled", {"show.lrec", "show-3.lrec"}, "show.lrec", "show-2.lrec"},
        {"no extension", {"show"}, "show", "show-2"},
        {"two dots", {"show.tar.gz"}, "show.tar.gz", "show.tar-2.gz"},
        {"a folder in the way", {"take.mp4/"}, "take.mp4", "take-2.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder("lumen-free-file");
        for (const std::string& name : c.taken) {
            if (name.back() == '/') std::filesystem::create_directory(folder.file(name));
            else std::ofstream(folder.file(name)) << "an earlier show";
        }
        std::string error;
        EXPECT_EQ(ofCreateFreeFile(folder.file(c.asked), error), folder.file(c.made)) << error;
        // The name is claimed by creating the file, so an empty one must already be there on
        // return.
        EXPECT_EQ(std::filesystem::file_size(folder.file(c.made)), 0u);
        for (const std::string& name : c.taken) {
            if (name.back() == '/') continue;
            std::ifstream earlier(folder.file(name));
            // An earlier file must keep its content, not merely its name.
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier show") << name;
        }
    }
}

TEST(ofFileUtilsTest, CreateFreeFileSaysWhyWhenNoFileCanBeMade) {
    ScratchFolder folder("lumen-free-file");
    std::string error;
    // The folder itself is missing, so no other number could help; the call must give up with an
    // empty path.
    EXPECT_EQ(ofCreateFreeFile(folder.file("absent/show.lrec"), error), "");
    EXPECT_EQ(error, "No such file or directory");
}

// Writers choosing a name at the same moment each get a name of their own.
TEST(ofFileUtilsTest, CreateFreeFileNeverGivesOneNameTwice) {
    constexpr int writers = 8, rounds = 20;
    for (int round = 0; round < rounds; ++round) {
        ScratchFolder folder("lumen-free-file");
        std::vector<std::string> made(writers);
        std::vector<std::thread> threads;
        for (int i = 0; i < writers; ++i) {
            // The index is captured by value because the loop moves on while the thread runs. Each
            // thread writes only its own element, so no lock is needed, and the results are read
            // after the joins.
            threads.emplace_back([&, i] {
                std::string error;
                made[i] = ofCreateFreeFile(folder.file("show.lrec"), error);
            });
        }
        for (std::thread& thread : threads) thread.join();
        // A set keeps one of each name, so a name given twice would make it smaller than the
        // number of writers.
        EXPECT_EQ(std::set<std::string>(made.begin(), made.end()).size(), static_cast<std::size_t>(writers));
    }
}

}  // namespace

TEST(ofFileUtilsTest, WriteFileAtomicallyReplacesTheWholeFileOrLeavesItAsItWas) {
    ScratchFolder folder;
    ofSetDataPathRoot(folder.path().string());
    std::string error;
    ASSERT_TRUE(ofWriteFileAtomically("scenes.json", "first, and longer than the second", error)) << error;
    // The second text is shorter on purpose: writing over the old file without cutting it would
    // leave the end of the first behind.
    ASSERT_TRUE(ofWriteFileAtomically("scenes.json", "second", error)) << error;
    std::ifstream written(folder.file("scenes.json"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "second");
    // Temporary files are often created readable by their owner alone; the finished file must
    // still be readable by others.
    EXPECT_EQ(std::filesystem::status(folder.file("scenes.json")).permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::others_read);

    std::filesystem::create_directory(folder.file("taken"));
    // A file inside keeps the folder from being empty, so it cannot simply be replaced, and it
    // must survive the failed write.
    std::ofstream(folder.file("taken/kept")) << "kept";
    EXPECT_FALSE(ofWriteFileAtomically("taken", "over a folder", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ofWriteFileAtomically("missing-folder/scenes.json", "nowhere", error));
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) files += entry.is_regular_file();
    // The two are scenes.json and taken/kept; a leftover from either failed write would raise the
    // count.
    EXPECT_EQ(files, 2u) << "no temporary file is left";
}

TEST(ofFileUtilsTest, ReadFileTakesAnyPathWholeOrSaysWhyNot) {
    ScratchFolder folder;
    ScratchFolder elsewhere;
    // The data folder is a different one from the folder read, so a relative path looked up there
    // would find its file and fail the last case below.
    ofSetDataPathRoot(elsewhere.path().string());
    // Longer than one read, with a NUL and a line's end that stay as they are.
    std::string text(200000, 'x');
    // The length is given because the NUL comes first and would otherwise make the string empty.
    // Three bytes replace three, so the size stays 200000.
    text.replace(70000, 3, std::string("\0\r\n", 3));
    std::ofstream(folder.file("whole.bin"), std::ios::binary) << text;
    std::filesystem::create_directory(folder.file("a-folder"));
    std::ofstream(elsewhere.file("in-the-data-folder.json")) << "{}";

    const ofFileText read = ofReadFile(folder.file("whole.bin"));
    EXPECT_TRUE(read) << read.error;
    EXPECT_EQ(read.text, text);
    struct Case { std::string path; std::string error; };
    for (const Case& c : {Case{folder.file("absent.json"), "No such file or directory"},
                          Case{folder.file("a-folder"), "Is a directory"},
                          Case{"in-the-data-folder.json", "No such file or directory"}}) {
        const ofFileText failed = ofReadFile(c.path);
        EXPECT_FALSE(failed) << c.path;
        EXPECT_EQ(failed.error, c.error) << c.path;
        EXPECT_EQ(failed.text, "") << c.path;
    }
}
