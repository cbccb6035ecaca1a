#pragma once

#include <sstream>
#include <string>

// Text of a value in the stream's default format.
template <typename T>
std::string ofToString(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}
