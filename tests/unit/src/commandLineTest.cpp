/*
 * Feeds argument lists to parseCommandLine and compares the stored value or the exact error text
 * with tables of cases. Single numeric options go through parseOne and are read back as a double
 * by storedNumber, while combinations of options are passed whole. The last test compares the
 * option names in the README table with those in usageText(), so an option added to one must be
 * added to the other at the same place.
 */
#include "commandLine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

// Parses "lumenograph --headless OPTION VALUE": headless, as a scale needs a run without a window.
bool parseOne(const char* option, const char* value, CommandLine& commandLine, std::string& error) {
    // The value is one array element, so blanks around a number reach the parser as they are; the
    // count passed below must equal the array's length.
    const char* const arguments[] = {"lumenograph", "--headless", option, value};
    return parseCommandLine(4, arguments, commandLine, error);
}

// The number each numeric option stored, as one value.
double storedNumber(const CommandLine& commandLine, const std::string& option) {
    // Doubles hold the table's largest numbers, 1e15 and 4294967295, exactly.
    if (option == "--frames") return static_cast<double>(commandLine.run.maxFrames);
    if (option == "--fps") return commandLine.run.targetFps;
    // A seed that was never stored reads as -1, which no accepted row expects.
    if (option == "--seed") return commandLine.run.randomSeed.value_or(-1);
    if (option == "--web-port") return commandLine.web.port;
    // Any other name lands here, so a new numeric option needs its own branch above or its rows
    // would be compared with the render scale.
    return commandLine.performance.renderScale;
}

TEST(commandLineTest, NumbersArePlainDecimalsWithinTheirRange) {
    struct Case {
        const char* option;
        const char* value;
        bool accepted;
        double expected;
    };
    // Limits come in pairs, the last accepted value and the first refused one: 65535 and 65536 for
    // the port, 4294967295 and 4294967296 for the seed. The other refusals are spellings that
    // common number parsers would take, such as hexadecimal, exponents, signs and blanks. For
    // refused rows the expected number is not read.
    const Case cases[] = {
        {"--web-port", "18099", true, 18099},
        {"--web-port", "0", true, 0},
        {"--web-port", "65535", true, 65535},
        {"--web-port", "65536", false, 0},
        {"--web-port", "0x46B3", false, 0},
        {"--web-port", "1.8099e4", false, 0},
        {"--web-port", " 18099", false, 0},
        {"--web-port", "18099 ", false, 0},
        {"--web-port", "+18099", false, 0},
        {"--web-port", "-1", false, 0},
        {"--web-port", "18099.0", false, 0},
        {"--web-port", "", false, 0},
        {"--frames", "1000000000000000", true, 1e15},
        {"--frames", "1000000000000001", false, 0},
        {"--frames", "99999999999999999999999", false, 0},
        {"--frames", "1e3", false, 0},
        {"--seed", "4294967295", true, 4294967295.0},
        {"--seed", "4294967296", false, 0},
        {"--seed", "-0", false, 0},
        {"--fps", "59.94", true, 59.94},
        {"--fps", "0", true, 0},
        {"--fps", "1000", true, 1000},
        {"--fps", "1000.5", false, 0},
        {"--fps", "inf", false, 0},
        {"--fps", "nan", false, 0},
        {"--fps", "6e1", false, 0},
        {"--fps", "0x3C", false, 0},
        {"--fps", "-0", false, 0},
        {"--fps", ".5", false, 0},
        {"--fps", "5.", false, 0},
        {"--fps", "5.5.5", false, 0},
        {"--fps", "60\n", false, 0},
        {"--render-scale", "1.5", true, 1.5},
        {"--render-scale", "8", true, 8},
        {"--render-scale", "0.5", false, 0},
        {"--render-scale", " 2", false, 0},
        {"--render-scale", "2,5", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " \"" + c.value + "\"");
        CommandLine commandLine;
        std::string error;
        EXPECT_EQ(parseOne(c.option, c.value, commandLine, error), c.accepted) << error;
        // A refusal must quote the value unchanged, so "60\n" keeps its newline in the message.
        if (c.accepted) EXPECT_DOUBLE_EQ(storedNumber(commandLine, c.option), c.expected);
        else EXPECT_EQ(error, std::string("bad value for ") + c.option + ": " + c.value);
    }
}

// Options that only make sense together, or in an order, are refused with a line saying why.
TEST(commandLineTest, ACombinationOfOptionsIsCheckedWithItsReason) {
    struct Case {
        std::vector<const char*> arguments;
        const char* error;
    };
    // An empty error means the line is accepted. Equal ends are a valid range, as in 10 to 10, but
    // starting at 5 with --frames 5 is refused, which fits frames counted from 0: five frames are
    // 0 to 4.
    const Case cases[] = {
        {{"--replay", "a.lrec", "--render", "a.mp4", "--frames-from", "10", "--frames-to", "10"}, ""},
        {{"--replay", "a.lrec", "--render", "a.mp4", "--frames-to", "0"}, ""},
        {{"--replay", "a.lrec", "--render", "a.mp4", "--frames-from", "11", "--frames-to", "10"},
         "--frames-from 11 is after --frames-to 10"},
        {{"--replay", "a.lrec", "--render", "a.mp4", "--frames", "5", "--frames-from", "5"},
         "--frames-from 5 is past --frames 5"},
        {{"--replay", "a.lrec", "--frames-from", "3"}, "--frames-from needs --render"},
        {{"--replay", "a.lrec", "--headless", "--frames-to", "3"}, "--frames-to needs --render"},
        {{"--replay", "a.lrec", "--render", "a.mp4", "--frames-from", "-1"}, "bad value for --frames-from: -1"},
        {{"--replay", "a.lrec", "--render", "a.mp4", "--frames-to", "1000000000000001"},
         "bad value for --frames-to: 1000000000000001"},
        {{"--fullscreen"}, ""},
        {{"--fullscreen", "--replay", "show.lrec"}, ""},
        {{"--fullscreen", "--headless"}, "--fullscreen needs a window (not --headless or --render)"},
        {{"--replay", "show.lrec", "--render", "show.mp4", "--fullscreen"},
         "--fullscreen needs a window (not --headless or --render)"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> arguments{"lumenograph"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(arguments.back());
        CommandLine commandLine;
        std::string error;
        // Success is expected exactly when the row's error is empty; the next check also makes
        // sure an accepted line leaves no message behind.
        EXPECT_EQ(parseCommandLine(static_cast<int>(arguments.size()), arguments.data(), commandLine, error),
                  *c.error == '\0');
        EXPECT_EQ(error, c.error);
    }
}

// Each match of `pattern`'s first group in `text`, in order.
std::vector<std::string> matches(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> found;
    // The iterator refers to the text and the pattern without copying them, so both must outlive
    // the loop; temporaries passed by a caller do, as they last until its full expression ends.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
        found.push_back((*it)[1]);
    }
    return found;
}

TEST(commandLineTest, ReadmeTableHasARowForEveryOptionOfTheUsageLine) {
    std::ifstream readme(LUMEN_SOURCE_DIR "/README.md");
    const std::string text{std::istreambuf_iterator<char>(readme), std::istreambuf_iterator<char>()};
    // An unreadable README gives an empty text, which is reported here instead of as a long list
    // of missing options.
    ASSERT_FALSE(text.empty());
    // Whole lists are compared, so order and repeats count as well. In the usage line only a name
    // directly after "[" is found: "[--a | --b]" would give just --a.
    EXPECT_EQ(matches(text, std::regex(R"(\n\| `(--[a-z-]+))")), matches(usageText(), std::regex(R"(\[(--[a-z-]+))")));
}

}  // namespace
