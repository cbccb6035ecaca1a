/*
 * Checks what parseCommandLine leaves in commandLine.share when sharing is untouched, switched off
 * or given a sink, and that a sink option without a description is refused. Each case parses into
 * a fresh CommandLine, so the defaults are tested too.
 */
#include "commandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The list is taken by value, so putting the program name in front leaves the caller's case
// unchanged.
bool parse(std::vector<const char*> arguments, CommandLine& commandLine, std::string& error) {
    arguments.insert(arguments.begin(), "lumenograph");
    return parseCommandLine(static_cast<int>(arguments.size()), arguments.data(), commandLine, error);
}

TEST(commandLineShareOptionsTest, PublicationIsOnByDefaultAndTheOptionsChangeIt) {
    struct Case {
        std::vector<const char*> arguments;
        bool enabled;
        std::string sinkDescription;
    };
    // The last row shows that --no-share clears only the flag: the description "fakesink" is still
    // stored.
    const Case cases[] = {
        {{}, true, ""},
        {{"--no-share"}, false, ""},
        {{"--share-sink", "filesink location=/tmp/frames.raw", "--fps", "30"}, true,
         "filesink location=/tmp/frames.raw"},
        {{"--share-sink", "fakesink", "--no-share"}, false, "fakesink"},
    };
    for (const Case& c : cases) {
        CommandLine commandLine;
        std::string error;
        ASSERT_TRUE(parse(c.arguments, commandLine, error)) << error;
        EXPECT_EQ(commandLine.share.enabled, c.enabled);
        EXPECT_EQ(commandLine.share.sinkDescription, c.sinkDescription);
    }
}

TEST(commandLineShareOptionsTest, ShareSinkNeedsADescription) {
    // A missing value and an empty one must both fail, with an error that names the option.
    for (const std::vector<const char*>& arguments : {std::vector<const char*>{"--share-sink"},
                                                      std::vector<const char*>{"--share-sink", ""}}) {
        CommandLine commandLine;
        std::string error;
        EXPECT_FALSE(parse(arguments, commandLine, error));
        EXPECT_NE(error.find("--share-sink"), std::string::npos) << error;
    }
}

}  // namespace
