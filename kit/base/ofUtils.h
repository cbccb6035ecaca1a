#pragma once

#include <sstream>
#include <string>
#include <string_view>

// Text of a value in the stream's default format.
template <typename T>
std::string ofToString(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// `text` safe to print on a console: each control character (C0 and DEL, so ESC, CR and LF among them) written
// as \xHH, so a peer's string can neither forge a line nor drive a terminal. Other bytes are kept as they are.
std::string ofEscapeControls(std::string_view text);

// The user's config folder: $XDG_CONFIG_HOME when it is an absolute path (a relative one is ignored, as the XDG
// base directory rules ask), else ~/.config.
std::string ofUserConfigFolder();
