/*
 * Checks two text helpers against tables of cases: one writes control characters as hex codes, the
 * other picks the user's configuration folder from the environment. The second runs each case
 * under its own variables, set by scoped objects that put the old values back before the next
 * case.
 */
#include "base/ofUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

TEST(ofEscapeControls, ControlCharactersAreWrittenAsCodesAndTheRestKeptByteForByte) {
    struct Case { std::string text; std::string printed; };
    // The bytes from 0x80 up that make UTF-8 letters are not control characters and stay. The text
    // holding a NUL needs its length given, or it would end there.
    for (const Case& c : {Case{"/pad/2", "/pad/2"}, Case{"/h\xc3\xa9llo w\xc3\xb6rld ~!", "/h\xc3\xa9llo w\xc3\xb6rld ~!"},
                          Case{"/a\x1b[2J", "/a\\x1b[2J"}, Case{"/a\r\nEND OF INIT", "/a\\x0d\\x0aEND OF INIT"},
                          Case{std::string("/a\0b", 4), "/a\\x00b"}, Case{"\t\x7f\x1f", "\\x09\\x7f\\x1f"}}) {
        EXPECT_EQ(ofEscapeControls(c.text), c.printed);
    }
}

// Sets an environment variable (or unsets it, for nullptr) for a test, and puts back what it was.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        const char* before = std::getenv(name);
        // Copied, because a later setenv may change or free the string getenv returned.
        if (before) before_ = before;
        set(value);
    }
    ~ScopedEnvironment() { set(before_ ? before_->c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void set(const char* value) {
        if (value) ::setenv(name_, value, 1);
        else ::unsetenv(name_);
    }
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* name_;
    std::optional<std::string> before_;
};

TEST(ofUserConfigFolder, IsAnAbsoluteXdgConfigHomeElseTheHomeFoldersConfig) {
    struct Case { const char* config; const char* home; std::string folder; };
    for (const Case& c : {Case{"/etc/xdg-user", "/home/ada", "/etc/xdg-user"}, Case{nullptr, "/home/ada", "/home/ada/.config"},
                          Case{"", "/home/ada", "/home/ada/.config"}, Case{"relative/cfg", "/home/ada", "/home/ada/.config"},
                          Case{"~/cfg", "/home/ada", "/home/ada/.config"}, Case{nullptr, nullptr, "./.config"}}) {
        const ScopedEnvironment config("XDG_CONFIG_HOME", c.config);
        const ScopedEnvironment home("HOME", c.home);
        EXPECT_EQ(ofUserConfigFolder(), c.folder) << (c.config ? c.config : "(unset)");
    }
}
