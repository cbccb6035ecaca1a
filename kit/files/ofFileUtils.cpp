// The data folder, and whole files read into memory.
#include "files/ofFileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

namespace {
// A function-local static is built at its first use, so code that runs during static
// initialisation can already ask for the root. Being relative, the default resolves against the
// working folder.
std::string& dataRoot() {
    static std::string root = "data";
    return root;
}
}  // namespace

void ofSetDataPathRoot(const std::string& root) { dataRoot() = root; }

// A reference to the one shared root, so a later ofSetDataPathRoot changes what the caller sees
// through it.
const std::string& ofGetDataPathRoot() { return dataRoot(); }

std::string ofToDataPath(const std::string& path) {
    // An absolute path passes unchanged, so resolving a full path a second time does no harm:
    // "/tmp/a.txt" stays itself, while "a.txt" becomes "data/a.txt".
    if (!path.empty() && path.front() == '/') return path;
    return (std::filesystem::path(dataRoot()) / path).string();
}

std::string ofCreateFreeFile(const std::string& path, std::string& error) {
    const std::filesystem::path given(path);
    for (int take = 1;; ++take) {
        std::filesystem::path candidate = given;
        if (take > 1) {
            // The number is added to the given name, not to the last candidate: after "shot.png"
            // come "shot-2.png" and "shot-3.png", never "shot-2-3.png".
            candidate.replace_filename(given.stem().string() + "-" + std::to_string(take) + given.extension().string());
        }
        const int made = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (made >= 0) {
            ::close(made);
            return candidate.string();
        }
        // Only a taken name is worth another try; a missing folder or a refused permission would
        // fail for every number and loop forever.
        if (errno != EEXIST) {
            error = std::strerror(errno);
            return "";
        }
    }
}

namespace {

bool writeAll(int file, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t wrote = ::write(file, text.data() + written, text.size() - written);
        if (wrote < 0 && errno == EINTR) continue;
        // A write that takes nothing counts as a failure, since retrying it might never end.
        if (wrote <= 0) return false;
        written += static_cast<std::size_t>(wrote);
    }
    return ::fsync(file) == 0;
}

}  // namespace

bool ofWriteFileAtomically(const std::string& path, const std::string& text, std::string& error) {
    const std::string target = ofToDataPath(path);
    // Kept in the target's own folder because rename cannot cross file systems. mkstemp fills in
    // the Xs in place, so this string then holds the real name.
    std::string temporary = target + ".XXXXXX";
    const int file = ::mkstemp(temporary.data());
    if (file < 0) {
        error = std::strerror(errno);
        return false;
    }
    // mkstemp makes the file for its owner alone; the file it replaces is readable as any data file is.
    const bool written = ::fchmod(file, 0644) == 0 && writeAll(file, text);
    // Saved before close, which may set errno itself.
    const int writeError = errno;
    const bool closed = ::close(file) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = std::strerror(written && closed ? errno : writeError);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool ofFile::doesFileExist(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(ofToDataPath(path), error);
}

ofFileText ofReadFile(const std::string& path) {
    ofFileText read;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        read.error = std::strerror(errno);
        return read;
    }
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got > 0) {
            read.text.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            // Drops the chunks already read, so a failure never passes for a shorter file. A
            // folder typically ends here: it opens, but cannot be read.
            read = {"", std::strerror(errno)};
            break;
        }
    }
    ::close(fd);
    return read;
}

bool ofBuffer::readFile(const std::string& path, std::string& error) {
    ofFileText read = ofReadFile(ofToDataPath(path));
    // Replaced on failure too, with empty text, so the buffer does not keep an earlier file's
    // contents.
    text_ = std::move(read.text);
    if (!read) error = read.error;
    return static_cast<bool>(read);
}
