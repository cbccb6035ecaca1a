#pragma once

#include <string>

// The SHA-256 of a file's bytes in lower-case hex; empty when the file cannot be read.
std::string ofFileSha256(const std::string& path);
