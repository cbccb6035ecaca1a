#pragma once

// Files that a peer can have rewritten keep what they held: each version that stood a while is kept beside the
// file, named for when it was written.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// How long a file must stand unchanged for its replacement to keep it: the versions of a burst of writes are
// passed over, and the one from before the burst is kept. So versions come at most one this often.
inline constexpr std::chrono::seconds ofFileVersionAge{60};
// The versions kept of one file; past this, the oldest goes.
inline constexpr std::size_t ofFileVersionsKept = 100;

// Replaces the data-folder relative `path` with `text` as ofWriteFileAtomically does. When the file it replaces
// last changed ofFileVersionAge ago or more, that version is first kept beside it as NAME-YYYY-MM-DD-HHMMSS.EXT
// (its own time of writing, local time): "scenes.json" gives "scenes-2026-12-18-090700.json". On failure returns
// false with the reason in `error`; a version that cannot be kept leaves the file as it was.
bool ofWriteFileKeepingVersions(const std::string& path, const std::string& text, std::string& error);

// The versions kept of `path` (data-folder relative), oldest first.
std::vector<std::string> ofFileVersions(const std::string& path);
