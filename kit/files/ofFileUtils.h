#pragma once

#include <string>

// The kit's data folder: relative paths given to the kit resolve against it.
void ofSetDataPathRoot(const std::string& root);
const std::string& ofGetDataPathRoot();
std::string ofToDataPath(const std::string& path);

// Makes a new, empty file at `path` (as given: not in the data folder), or when that name is taken at the first free
// NAME-2.EXT, NAME-3.EXT..., and returns the name made, for a writer to open. The name is taken at once and
// exclusively (O_EXCL): no file is ever overwritten, not even by two writers choosing at the same moment. Empty,
// with the reason in `error`, when no file can be made there.
std::string ofCreateFreeFile(const std::string& path, std::string& error);

// Replaces the data-folder relative `path` with `text` at once: written to a temporary file beside it, flushed to
// disk, then renamed over it, so that a reader or a crash sees the old file or the new one, never half of one. On
// failure returns false, leaves the old file as it was and fills `error` with the reason.
bool ofWriteFileAtomically(const std::string& path, const std::string& text, std::string& error);

// A whole file's text, or the reason it could not be read ("No such file or directory", "Is a directory"...).
struct ofFileText {
    std::string text;
    std::string error;  // empty when the file was read

    explicit operator bool() const { return error.empty(); }
};

// Reads the file at `path` as given (any path: a relative one is the working folder's, not the data folder's).
ofFileText ofReadFile(const std::string& path);

class ofFile {
public:
    // True when `path` (data-folder relative) names an existing regular file.
    static bool doesFileExist(const std::string& path);
};

// A file's whole contents, read at once.
class ofBuffer {
public:
    // Reads the data-folder relative `path` (through ofReadFile). On failure returns false and fills `error` with
    // the reason.
    bool readFile(const std::string& path, std::string& error);
    const std::string& getText() const { return text_; }
    void clear() { text_.clear(); }

private:
    std::string text_;
};
