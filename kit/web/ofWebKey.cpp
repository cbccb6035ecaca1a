// The web surface's key, kept in the user's config folder so that bookmarks survive restarts.
#include "web/ofWebKey.h"

#include "base/ofUtils.h"
#include "web/ofWebAccess.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

std::string randomKey() {
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got > 0) filled += static_cast<std::size_t>(got);
        else if (errno != EINTR) return "";
    }
    std::string key;
    char digits[3];
    for (const unsigned char byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        key += digits;
    }
    return key;
}

bool writeKey(const std::string& path, const std::string& key, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const std::string line = key + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    if (!written) error = std::strerror(errno);
    ::close(fd);
    return written;
}

// As ssh trusts its own files: the folder of the key must be the user's (or root's) and writable by nobody else,
// or another user could have put a key of theirs there.
bool folderIsPrivate(const std::filesystem::path& folder, std::string& error) {
    struct stat status{};
    if (::stat(folder.c_str(), &status) != 0) {
        error = std::string("cannot check its folder: ") + std::strerror(errno);
        return false;
    }
    if ((status.st_uid != ::geteuid() && status.st_uid != 0) || (status.st_mode & 022) != 0) {
        error = "its folder " + folder.string() + " may be written by other users";
        return false;
    }
    return true;
}

// The file is checked through its open descriptor, so what is checked is what is read.
bool readKey(const std::string& path, std::string& key, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
        return false;
    }
    struct stat status{};
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (!regular) error = "not a regular file";
    else if (status.st_uid != ::geteuid()) error = "it belongs to another user";
    else if ((status.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0) {
        error = std::string("cannot make it private: ") + std::strerror(errno);
    }
    char text[256] = {};
    const ssize_t size = error.empty() ? ::read(fd, text, sizeof text - 1) : 0;
    ::close(fd);
    if (!error.empty()) return false;
    key.assign(text, size > 0 ? static_cast<std::size_t>(size) : 0);
    key = key.substr(0, key.find('\n'));
    if (!ofWebKeyWellFormed(key)) {
        error = "it holds no usable key (16 to 128 letters, digits, '-', '_' or '.')";
        return false;
    }
    return true;
}

}  // namespace

std::string ofWebKeyPath() {
    return (std::filesystem::path(ofUserConfigFolder()) / "lumenograph" / "web-key").string();
}

bool ofWebLoadOrCreateKey(const std::string& path, std::string& key, std::string& error) {
    std::error_code failure;
    const std::filesystem::path file(path);
    // The key's own folder is made private to the user whatever the umask.
    std::filesystem::create_directories(file.parent_path().parent_path(), failure);
    if (failure || (::mkdir(file.parent_path().c_str(), 0700) != 0 && errno != EEXIST)) {
        error = failure ? failure.message() : std::strerror(errno);
        return false;
    }
    if (!folderIsPrivate(file.parent_path(), error)) return false;
    if (std::filesystem::exists(std::filesystem::symlink_status(file, failure))) return readKey(path, key, error);
    key = randomKey();
    if (key.empty()) {
        error = "no random numbers";
        return false;
    }
    return writeKey(path, key, error);
}
