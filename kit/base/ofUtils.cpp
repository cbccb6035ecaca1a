// Small text helpers, and the user's config folder.
#include "base/ofUtils.h"

#include <cstdio>
#include <cstdlib>

std::string ofEscapeControls(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // Unsigned, because UTF-8 bytes from 0x80 up would be negative in a signed char and get
        // escaped.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            escaped += c;
            continue;
        }
        // Four characters and the closing null: a newline becomes \x0a.
        char code[5];
        std::snprintf(code, sizeof code, "\\x%02x", byte);
        escaped += code;
    }
    return escaped;
}

std::string ofUserConfigFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative path is ignored, falling back to HOME.
    if (config && *config == '/') return config;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config";
}
