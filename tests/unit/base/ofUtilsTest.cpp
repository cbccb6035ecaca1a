#include "base/ofUtils.h"

#include <gtest/gtest.h>

TEST(ofEscapeControls, ControlCharactersAreWrittenAsCodesAndTheRestKeptByteForByte) {
    struct Case { std::string text; std::string printed; };
    for (const Case& c : {Case{"/pad/2", "/pad/2"}, Case{"/h\xc3\xa9llo w\xc3\xb6rld ~!", "/h\xc3\xa9llo w\xc3\xb6rld ~!"},
                          Case{"/a\x1b[2J", "/a\\x1b[2J"}, Case{"/a\r\nEND OF INIT", "/a\\x0d\\x0aEND OF INIT"},
                          Case{std::string("/a\0b", 4), "/a\\x00b"}, Case{"\t\x7f\x1f", "\\x09\\x7f\\x1f"}}) {
        EXPECT_EQ(ofEscapeControls(c.text), c.printed);
    }
}
