// Small text helpers.
#include "base/ofUtils.h"

#include <cstdio>

std::string ofEscapeControls(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            escaped += c;
            continue;
        }
        char code[5];
        std::snprintf(code, sizeof code, "\\x%02x", byte);
        escaped += code;
    }
    return escaped;
}
