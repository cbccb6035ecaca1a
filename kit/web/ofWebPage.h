#pragma once

#include <string_view>

// One file of the page, built into the binary from kit/web/page.
struct ofWebAsset {
    std::string_view path;
    const char* contentType;
    std::string_view body;
};

// The file served at `path` ("/" is the page itself), or null.
const ofWebAsset* ofWebFindAsset(std::string_view path);
