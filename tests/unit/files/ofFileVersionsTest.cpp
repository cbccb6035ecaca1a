/*
 * Checks that ofWriteFileKeepingVersions sets the old text aside under a time-stamped name when it
 * overwrites a file, and that ofFileVersions lists what was set aside. The tests give a file in a
 * scratch folder a chosen age, write over it and look at the versions left beside it. Age is read
 * from the modification time, so the helpers set that time instead of waiting for it to pass.
 */
#include "TestSupport.h"
#include "files/ofFileVersions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string contentsOf(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes `path` hold `text`, last written `age` seconds ago.
void writeAged(const std::string& path, const std::string& text, std::time_t age) {
    // The temporary stream closes at the end of this statement, so the text is on file before
    // utime runs; a later flush would move the modification time back to now.
    std::ofstream(path) << text;
    const std::time_t then = std::time(nullptr) - age;
    const utimbuf times{then, then};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// Gives the local time to the second, as in 2026-01-31-090500, which is the form the expected
// version names are built from.
std::string stampOf(std::time_t written) {
    std::tm local{};
    localtime_r(&written, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    return stamp;
}

std::time_t writtenAt(const std::string& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mtime;
}

TEST(ofFileVersionsTest, ABurstOfWritesKeepsTheVersionFromBeforeIt) {
    ScratchFolder folder("lumen-versions");
    const std::string file = folder.file("scenes.json");
    writeAged(file, "the performer's", 120);
    // A version is named after the time its text was written, so the name is worked out before the
    // first write changes that time.
    const std::string kept = folder.file("scenes-" + stampOf(writtenAt(file)) + ".json");
    std::string error;
    // Only the first write meets a text 120 seconds old; the second and third meet one written
    // moments ago and replace it without keeping it.
    for (const char* text : {"a peer's first", "a peer's second", "a peer's third"}) {
        ASSERT_TRUE(ofWriteFileKeepingVersions(file, text, error)) << error;
        EXPECT_EQ(contentsOf(file), text);
    }
    EXPECT_EQ(ofFileVersions(file), std::vector<std::string>{kept});
    EXPECT_EQ(contentsOf(kept), "the performer's");
}

TEST(ofFileVersionsTest, OnlyAVersionThatStoodAMinuteIsKept) {
    struct Case {
        const char* what;
        bool exists;
        std::time_t age;
        std::size_t versions;
    };
    const Case cases[] = {
        {"no file yet", false, 0, 0},
        {"written just now", true, 0, 0},
        {"written a second short of a minute ago", true, 59, 0},
        {"written a minute ago", true, 60, 1},
        {"written a day ago", true, 86400, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder("lumen-versions");
        const std::string file = folder.file("midi.json");
        if (c.exists) writeAged(file, "{}", c.age);
        std::string error;
        ASSERT_TRUE(ofWriteFileKeepingVersions(file, "{\"/link/1\": \"CC 7 ch 1\"}", error)) << error;
        EXPECT_EQ(ofFileVersions(file).size(), c.versions);
    }
}

TEST(ofFileVersionsTest, PastTheVersionsKeptTheOldestGoes) {
    ScratchFolder folder("lumen-versions");
    const std::string file = folder.file("scenes.json");
    // Fills the folder to the limit with hourly versions from 30 days back, so the one added by
    // the write below is one too many.
    const std::time_t start = std::time(nullptr) - 86400 * 30;
    for (std::size_t i = 0; i < ofFileVersionsKept; ++i) {
        std::ofstream(folder.file("scenes-" + stampOf(start + 3600 * static_cast<std::time_t>(i)) + ".json")) << i;
    }
    // Names close to a version's but without a full stamp, which must not be counted as versions.
    for (const char* other : {"scenes-unreadable.json", "scenes-2026-1-1-1.json", "scenes.json.tmp", "midi.json"}) {
        std::ofstream(folder.file(other)) << "not a version";
    }
    writeAged(file, "the newest", 120);
    std::string error;
    ASSERT_TRUE(ofWriteFileKeepingVersions(file, "newer still", error)) << error;
    const std::vector<std::string> versions = ofFileVersions(file);
    ASSERT_EQ(versions.size(), ofFileVersionsKept);
    // The version stamped with start itself has gone, leaving the one an hour later at the front,
    // as the list runs from oldest to newest.
    EXPECT_EQ(versions.front(), folder.file("scenes-" + stampOf(start + 3600) + ".json"));
    EXPECT_EQ(contentsOf(versions.back()), "the newest");
    EXPECT_EQ(contentsOf(folder.file("scenes-unreadable.json")), "not a version");
}

}  // namespace
