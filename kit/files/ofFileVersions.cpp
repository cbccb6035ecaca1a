// A file's earlier versions, kept beside it when it is replaced.
#include "files/ofFileVersions.h"

#include "files/ofFileUtils.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Largest unit first and every field of fixed width, so that sorting names as text sorts them by
// local time. isVersionOf checks this same shape by position: a change here needs one there and in
// stampLength.
constexpr const char* stampFormat = "%Y-%m-%d-%H%M%S";
// "2026-12-18-090700".
constexpr std::size_t stampLength = 17;

std::string stampOf(std::time_t written) {
    std::tm local{};
    localtime_r(&written, &local);
    char stamp[stampLength + 1];
    std::strftime(stamp, sizeof stamp, stampFormat, &local);
    return stamp;
}

// Whether `name` is NAME-STAMP.EXT for the file `file`.
bool isVersionOf(const fs::path& file, const std::string& name) {
    const std::string stem = file.stem().string() + "-", extension = file.extension().string();
    // For "scenes.json" a version has 7 + 17 + 5 = 29 characters. The exact length keeps
    // "scenes-old-2026-12-18-090700.json" from counting as a version of "scenes.json", and makes
    // the comparisons and substr below stay within the name.
    if (name.size() != stem.size() + stampLength + extension.size()) return false;
    if (name.compare(0, stem.size(), stem) != 0 || name.compare(name.size() - extension.size(), extension.size(),
                                                                 extension) != 0) {
        return false;
    }
    const std::string stamp = name.substr(stem.size(), stampLength);
    for (std::size_t i = 0; i < stampLength; ++i) {
        // The dashes of "2026-12-18-090700" stand at 4, 7 and 10. Only the shape is checked, so a
        // month of 99 would pass.
        const bool dash = i == 4 || i == 7 || i == 10;
        if (dash ? stamp[i] != '-' : !std::isdigit(static_cast<unsigned char>(stamp[i]))) return false;
    }
    return true;
}

void dropOldestVersions(const std::string& path) {
    const std::vector<std::string> versions = ofFileVersions(path);
    if (versions.size() <= ofFileVersionsKept) return;
    std::error_code ignored;
    // The list is oldest first, so removal starts at the front: with 103 versions, indices 0, 1
    // and 2 go. A file that cannot be removed is passed over, and is counted again at the next
    // call.
    for (std::size_t i = 0; i + ofFileVersionsKept < versions.size(); ++i) fs::remove(versions[i], ignored);
}

// Keeps the file at `target` (a full path) as a version when it has stood long enough; true too when there was
// nothing to keep.
bool keepStandingVersion(const std::string& target, std::string& error) {
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) {
        // No file yet means a first write, with nothing to keep. Another failure stops the
        // replacement, as it is then unknown whether a version would be lost.
        if (errno == ENOENT) return true;
        error = std::strerror(errno);
        return false;
    }
    // At 59 seconds the old text is let go, at 60 it is kept. A modification time in the future
    // gives a negative age and is let go as well.
    if (std::time(nullptr) - status.st_mtime < ofFileVersionAge.count()) return true;
    const fs::path file(target);
    const fs::path version = file.parent_path() / (file.stem().string() + "-" + stampOf(status.st_mtime) +
                                                   file.extension().string());
    ofBuffer standing;
    // The version is a copy, not a rename, so the target stays in place for readers until its own
    // replacement is renamed over it.
    if (!standing.readFile(target, error) || !ofWriteFileAtomically(version.string(), standing.getText(), error)) {
        error = "cannot keep the version it replaces: " + error;
        return false;
    }
    // Only after the new version is on disk, so a failed copy never costs an older one.
    dropOldestVersions(target);
    return true;
}

}  // namespace

bool ofWriteFileKeepingVersions(const std::string& path, const std::string& text, std::string& error) {
    // Absolute, so that the kit's file calls below do not resolve it against the data folder once more.
    std::error_code unresolved;
    const std::string target = fs::absolute(ofToDataPath(path), unresolved).string();
    if (unresolved) {
        error = unresolved.message();
        return false;
    }
    // The order matters: when the standing version cannot be kept, the second call is not made and
    // the target is untouched.
    return keepStandingVersion(target, error) && ofWriteFileAtomically(target, text, error);
}

std::vector<std::string> ofFileVersions(const std::string& path) {
    const fs::path file(ofToDataPath(path));
    std::vector<std::string> versions;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(file.parent_path(), error)) {
        if (isVersionOf(file, entry.path().filename().string())) versions.push_back(entry.path().string());
    }
    // Directory order is unspecified. These paths differ only in their stamps, so text order puts
    // the oldest first, which dropOldestVersions relies on.
    std::sort(versions.begin(), versions.end());
    return versions;
}
